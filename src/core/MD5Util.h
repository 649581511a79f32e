#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Digests and Base64 for signing service requests (OpenSSL underneath).
class MD5Util {
 public:
  // MD5 of the UTF-8 bytes, as 32 lower-case hex digits.
  static std::string md5(std::string_view text);
  // HMAC-SHA1 / HMAC-SHA256 of data under key, as standard Base64.
  static std::string hmacSha1Base64(std::string_view key, std::string_view data);
  static std::string hmacSha256Base64(std::string_view key, std::string_view data);
  // Standard Base64 without line breaks.
  static std::string base64(std::string_view text);
  static std::string base64(const uint8_t* bytes, std::size_t size);
  static std::string base64(const std::vector<uint8_t>& bytes) {
    return base64(bytes.data(), bytes.size());
  }
  // Decodes standard Base64 (no line breaks); none when the text is not valid Base64.
  static std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);
};
