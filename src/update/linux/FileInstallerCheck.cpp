/*
 * Checks a downloaded package against the announced size and SHA-256, and deletes rejected files.
 * verify returns empty text when both match. Otherwise it returns a sentence that names the
 * mismatch or the read failure.
 */
#include "update/linux/FileInstallerCheck.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Writes two lower-case hex digits per byte, high nibble first: 0x3c becomes "3c". The 32 bytes of
// a SHA-256 digest therefore give the 64 characters the offer holds.
std::string hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::string FileInstallerCheck::verify(const std::string& path, uint64_t size,
                                       const std::string& sha256) {
  std::error_code ec;
  const uint64_t actual = std::filesystem::file_size(path, ec);
  if (ec) return "cannot read " + path + ": " + ec.message();
  // The size is compared before hashing, so a truncated or oversized file is rejected without
  // being read.
  if (actual != size) {
    return "size " + std::to_string(actual) + " instead of the announced " + std::to_string(size);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return "no SHA-256 available";
  }
  std::array<char, 64 * 1024> buffer;
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read stops short and sets the end-of-file state, but gcount still counts its bytes,
    // so the tail is hashed before the loop ends.
    if (in.gcount() > 0) {
      EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  // bad() tells a real read failure apart from the ordinary end of file that ended the loop.
  if (in.bad()) return "read error in " + path;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  const std::string got = hex(digest.data(), length);
  if (got != sha256) return "SHA-256 " + got + " instead of the announced " + sha256;
  return "";
}

void FileInstallerCheck::discard(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}
