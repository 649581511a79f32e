#pragma once

#include "update/InstallerCheck.h"

// Reads the downloaded file in pieces (it may be large) and hashes it with OpenSSL.
class FileInstallerCheck final : public InstallerCheck {
 public:
  std::string verify(const std::string& path, uint64_t size, const std::string& sha256) override;
  void discard(const std::string& path) override;
};
