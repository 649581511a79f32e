#pragma once

#include <cstdint>
#include <string>

// Looks at a downloaded package. Called on a background queue: it reads the whole file.
class InstallerCheck {
 public:
  virtual ~InstallerCheck() = default;
  // Empty when the file has exactly `size` bytes and this SHA-256 (lower-case hex); otherwise
  // what is wrong, for the log.
  virtual std::string verify(const std::string& path, uint64_t size, const std::string& sha256) = 0;
  // Removes a download that failed its check, so no one installs it by hand.
  virtual void discard(const std::string& path) = 0;
};
