/*
 * Parses a WebSocket URL into scheme, host, optional port and request target. It rejects unknown
 * schemes, user info, bad ports and empty hosts. parse() splits off the scheme, drops any
 * fragment, hands the authority to parseAuthority() and keeps the rest as the target.
 * hostForHeader() relies on parseAuthority() leaving a colon in the host only for a bracketed IPv6
 * literal.
 */
#include "net/WebSocketUrl.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<uint16_t> parsePort(std::string_view digits) {
  // At most five digits keeps value below 100000, so it cannot overflow; "65536" passes this check
  // and is rejected below.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Splits "host", "host:port", "[v6]" or "[v6]:port" into url.host and url.port.
bool parseAuthority(std::string_view authority, WebSocketUrl& url) {
  std::string_view rest;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    url.host = std::string(authority.substr(1, close - 1));
    rest = authority.substr(close + 1);
  } else {
    // Without brackets the host ends at the first colon, so "a:b:80" leaves ":b:80", which fails
    // as a port.
    auto colon = authority.find(':');
    url.host = std::string(authority.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (url.host.empty()) return false;
  if (rest.empty()) return true;
  if (rest.front() != ':') return false;
  url.port = parsePort(rest.substr(1));
  return url.port.has_value();
}

}  // namespace

std::optional<WebSocketUrl> WebSocketUrl::parse(std::string_view text) {
  auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  WebSocketUrl url;
  url.scheme = lowerCase(text.substr(0, schemeEnd));
  if (url.scheme != "ws" && url.scheme != "wss" && url.scheme != "http" && url.scheme != "https") {
    return std::nullopt;
  }
  std::string_view rest = text.substr(schemeEnd + 3);
  rest = rest.substr(0, rest.find('#'));
  auto targetStart = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, targetStart);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  if (!parseAuthority(authority, url)) return std::nullopt;
  std::string_view target = targetStart == std::string_view::npos ? "" : rest.substr(targetStart);
  if (target.empty() || target.front() == '?') url.target.push_back('/');
  url.target.append(target.data(), target.size());
  return url;
}

std::string WebSocketUrl::hostForHeader() const {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}
