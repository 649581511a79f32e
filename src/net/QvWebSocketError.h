#pragma once

#include <cstdint>
#include <map>
#include <string>

// An error handed to the delegate. Protocol and handshake errors have the domain "QvWebSocket";
// errors of the byte stream keep the stream's domain ("posix", "tls", "resolver").
struct QvWebSocketError {
  static constexpr const char* kDomain = "QvWebSocket";
  static constexpr const char* kHttpStatusKey = "HTTPResponseStatusCode";
  // Set (to 1) by a peer in process that has already shown the user why it fails, so the
  // client need not say it again.
  static constexpr const char* kUserToldKey = "UserTold";

  std::string domain = kDomain;
  int64_t code = 0;
  std::string description;
  std::map<std::string, int64_t> userInfo;
};
