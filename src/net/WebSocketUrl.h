#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The parts of a ws/wss URL the client needs.
struct WebSocketUrl {
  std::string scheme;  // lower case: ws, wss (http and https are accepted as their equivalents)
  std::string host;    // without the brackets of an IPv6 literal
  std::optional<uint16_t> port;
  std::string target;  // path and query, "/" when the URL has no path

  static std::optional<WebSocketUrl> parse(std::string_view text);

  bool isSecure() const { return scheme == "wss" || scheme == "https"; }
  // The explicit port, else 443 for secure schemes and 80 for the others.
  uint16_t effectivePort() const { return port.value_or(isSecure() ? 443 : 80); }
  // The host as written in Host and Origin: IPv6 literals in brackets.
  std::string hostForHeader() const;
};
