/*
 * Wraps OpenSSL for four jobs: an MD5 hex digest, HMAC-SHA1 and HMAC-SHA256 signatures returned in
 * Base64, and Base64 encoding and decoding. A failing OpenSSL call gives an empty string, or
 * nullopt when decoding.
 */
#include "core/MD5Util.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

std::string hmacBase64(const EVP_MD* md, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(md, key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length)) {
    // An HMAC failure looks the same as the Base64 of zero bytes: an empty string.
    return {};
  }
  return MD5Util::base64(out, length);
}

}  // namespace

std::string MD5Util::md5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr)) return {};
  static const char* hex = "0123456789abcdef";
  std::string result;
  // MD5's 16-byte digest gives 32 lowercase hex characters.
  result.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    result.push_back(hex[digest[i] >> 4]);
    result.push_back(hex[digest[i] & 0x0F]);
  }
  return result;
}

std::string MD5Util::hmacSha1Base64(std::string_view key, std::string_view data) {
  return hmacBase64(EVP_sha1(), key, data);
}

std::string MD5Util::hmacSha256Base64(std::string_view key, std::string_view data) {
  return hmacBase64(EVP_sha256(), key, data);
}

std::string MD5Util::base64(std::string_view text) {
  return base64(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string MD5Util::base64(const uint8_t* bytes, std::size_t size) {
  if (size == 0) return {};
  // Four characters for each started group of three bytes, so 5 bytes give 8 characters ending in
  // one '='.
  std::string out(4 * ((size + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; encode in pieces that are a multiple of 3 bytes.
  constexpr std::size_t kPiece = 3 * (1u << 20);
  std::size_t written = 0;
  for (std::size_t offset = 0; offset < size; offset += kPiece) {
    // Every piece except the last holds whole groups of three bytes, so padding can only appear at
    // the very end.
    std::size_t n = std::min(kPiece, size - offset);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written), bytes + offset,
                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::optional<std::vector<uint8_t>> MD5Util::base64Decode(std::string_view text) {
  // Input whose length is not a multiple of 4 is refused, so unpadded Base64 fails.
  if (text.size() % 4 != 0) return std::nullopt;
  // An empty text decodes to an empty byte list, not to a failure.
  if (text.empty()) return std::vector<uint8_t>{};
  std::vector<uint8_t> out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock keeps the padding bytes as zeros; drop them.
  std::size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  // "QQ==" decodes to 3 bytes, two of them padding zeros, which leaves 1 byte.
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}
