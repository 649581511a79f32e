#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/WebSocketUrl.h"

namespace platform {
class SecureRandom;
}

// The client's opening handshake: the upgrade request, and the check of the server's response
// head, which may arrive over several reads.
class WebSocketHandshake {
 public:
  enum class Status { incomplete, accepted, rejected };
  static constexpr std::size_t kMaxHeadSize = 16 * 1024;

  WebSocketHandshake(WebSocketUrl url, std::vector<std::string> protocols, std::string key);

  // 16 random letters from "a" to "y", Base64-encoded; none when the random source fails.
  static std::optional<std::string> makeKey(platform::SecureRandom& random);
  // Base64 of the SHA-1 of the key and the protocol's fixed GUID.
  static std::string expectedAccept(std::string_view key);

  std::string request() const;

  // Takes the next bytes of the response. Once the head is complete the result is final and the
  // bytes after the head are in remainder(). A head larger than kMaxHeadSize is rejected.
  Status feed(const uint8_t* data, std::size_t size);
  // The response status, 0 while no complete head has been seen.
  int statusCode() const { return statusCode_; }
  const std::vector<uint8_t>& remainder() const { return remainder_; }

 private:
  std::string origin() const;
  Status evaluate(std::string_view head);

  WebSocketUrl url_;
  std::vector<std::string> protocols_;
  std::string key_;
  std::string head_;
  std::vector<uint8_t> remainder_;
  int statusCode_ = 0;
  std::optional<Status> result_;
};
