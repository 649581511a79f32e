/*
 * Builds the client's upgrade request and checks the server's reply. makeKey draws the key that
 * request() sends, and evaluate() later checks it against Sec-WebSocket-Accept. feed gathers
 * response bytes until the blank line that ends the head and keeps any bytes after it as
 * remainder_. It fixes the result on the first complete head, so later calls return that result
 * unchanged.
 */
#include "net/WebSocketHandshake.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

#include "core/MD5Util.h"
#include "platform/SecureRandom.h"

namespace {

constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Trailing '\r' is trimmed too, so a value never keeps a stray carriage return.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "HTTP/1.1 101 Switching Protocols" -> 101; 0 when the line is not a status line.
int parseStatus(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return 0;
  auto space = line.find(' ');
  // Needs three characters after the first space: "HTTP/1.1 101" gives 101, and a non-digit among
  // them gives 0.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

std::optional<std::string_view> headerValue(std::string_view head, std::string_view name) {
  // Starts after the status line and reads one header line per pass; the first name that matches
  // case-insensitively wins.
  std::size_t lineStart = head.find("\r\n");
  while (lineStart != std::string_view::npos && lineStart + 2 < head.size()) {
    lineStart += 2;
    std::size_t lineEnd = head.find("\r\n", lineStart);
    std::string_view line = head.substr(lineStart, lineEnd - lineStart);
    auto colon = line.find(':');
    if (colon != std::string_view::npos && equalsIgnoringCase(trim(line.substr(0, colon)), name)) {
      return trim(line.substr(colon + 1));
    }
    lineStart = lineEnd;
  }
  return std::nullopt;
}

}  // namespace

WebSocketHandshake::WebSocketHandshake(WebSocketUrl url, std::vector<std::string> protocols,
                                       std::string key)
    : url_(std::move(url)), protocols_(std::move(protocols)), key_(std::move(key)) {}

std::optional<std::string> WebSocketHandshake::makeKey(platform::SecureRandom& random) {
  std::string letters;
  uint8_t pool[32];
  // Draws 32 bytes per call and keeps those below 250, so it calls the source again only when more
  // than 16 of the 32 are rejected.
  while (letters.size() < 16) {
    if (!random.fill(pool, sizeof pool)) return std::nullopt;
    for (uint8_t byte : pool) {
      // 250 is the largest multiple of 25 below 256: rejecting the rest keeps letters uniform.
      if (byte < 250 && letters.size() < 16) letters.push_back(static_cast<char>('a' + byte % 25));
    }
  }
  return MD5Util::base64(letters);
}

std::string WebSocketHandshake::expectedAccept(std::string_view key) {
  std::string material = std::string(key) + std::string(kGuid);
  uint8_t digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const uint8_t*>(material.data()), material.size(), digest);
  return MD5Util::base64(digest, sizeof digest);
}

std::string WebSocketHandshake::origin() const {
  // Maps wss to https and ws to http and keeps any other scheme; the port appears only when the
  // URL gives one.
  std::string scheme = url_.scheme == "wss" ? "https" : url_.scheme == "ws" ? "http" : url_.scheme;
  std::string origin = scheme + "://" + url_.hostForHeader();
  if (url_.port) origin.append(":").append(std::to_string(*url_.port));
  return origin + "/";
}

std::string WebSocketHandshake::request() const {
  std::string text = "GET " + url_.target + " HTTP/1.1\r\n";
  // Host always carries the port, including a default one.
  text += "Host: " + url_.hostForHeader() + ":" + std::to_string(url_.effectivePort()) + "\r\n";
  text += "Sec-Websocket-Version: 13\r\n";
  text += "Sec-WebSocket-Key: " + key_ + "\r\n";
  text += "Upgrade: websocket\r\n";
  text += "Connection: Upgrade\r\n";
  if (!protocols_.empty()) {
    std::string joined;
    for (const auto& protocol : protocols_) joined += (joined.empty() ? "" : ",") + protocol;
    text += "Sec-WebSocket-Protocol: " + joined + "\r\n";
  }
  text += "Origin: " + origin() + "\r\n";
  return text + "\r\n";
}

WebSocketHandshake::Status WebSocketHandshake::feed(const uint8_t* data, std::size_t size) {
  if (result_) return *result_;
  // Searching from three bytes back finds a terminator split across reads, such as a head ending
  // in \r\n\r followed by a read that starts with \n.
  std::size_t searchFrom = head_.size() < 3 ? 0 : head_.size() - 3;
  head_.append(reinterpret_cast<const char*>(data), size);
  std::size_t end = head_.find(kHeadEnd, searchFrom);
  if (end == std::string::npos) {
    // Without a terminator, the head may grow only up to kMaxHeadSize before the result is fixed
    // as rejected.
    if (head_.size() > kMaxHeadSize) result_ = Status::rejected;
    return result_.value_or(Status::incomplete);
  }
  std::size_t headSize = end + kHeadEnd.size();
  if (headSize > kMaxHeadSize) return *(result_ = Status::rejected);
  // Bytes past the head already belong to the frame stream; the connection feeds them to the
  // parser.
  remainder_.assign(head_.begin() + static_cast<std::ptrdiff_t>(headSize), head_.end());
  head_.resize(headSize);
  result_ = evaluate(head_);
  return *result_;
}

WebSocketHandshake::Status WebSocketHandshake::evaluate(std::string_view head) {
  statusCode_ = parseStatus(head.substr(0, head.find("\r\n")));
  auto accept = headerValue(head, "Sec-WebSocket-Accept");
  // The status must be exactly 101, and the header must equal expectedAccept of the key that was
  // sent.
  bool accepted = statusCode_ == 101 && accept && *accept == expectedAccept(key_);
  return accepted ? Status::accepted : Status::rejected;
}
