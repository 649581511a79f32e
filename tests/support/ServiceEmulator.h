#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"

// The local service emulator (tools/services) as a child process on a free port.
class ServiceEmulator {
 public:
  // extraArgs: more command-line options, e.g. "--cert", file, "--key", file for TLS.
  explicit ServiceEmulator(const std::vector<std::string>& extraArgs = {});
  ~ServiceEmulator();
  ServiceEmulator(const ServiceEmulator&) = delete;
  ServiceEmulator& operator=(const ServiceEmulator&) = delete;

  // 0 when it did not start; startError() says why.
  uint16_t port() const { return port_; }
  const std::string& startError() const { return error_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // Writes a services file that sends dictation here (plain ws) and returns its path.
  std::string writeServicesFile(const std::string& path) const;
  // Ends it at once (SIGKILL), as a service that goes away mid-utterance.
  void kill();

 private:
  testsupport::TempDir dir_;
  int pid_ = -1;
  uint16_t port_ = 0;
  std::string error_;
};
