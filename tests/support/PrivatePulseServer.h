#pragma once

#include <sys/types.h>

#include <string>

// A PulseAudio server of the test's own: its own runtime folder and socket, a 16 kHz mono null
// sink whose monitor is the default source, no D-Bus, no session. The process environment is
// pointed at it (PULSE_SERVER and friends) while it runs.
class PrivatePulseServer {
 public:
  PrivatePulseServer() = default;
  ~PrivatePulseServer();
  PrivatePulseServer(const PrivatePulseServer&) = delete;
  PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

  // Empty on success, otherwise what went wrong (with the server's log).
  std::string start();
  void stop();

  const std::string& dir() const { return dir_; }
  // Plays raw s16le 16 kHz mono samples from a file and waits until they are drained.
  bool play(const std::string& rawFile);

 private:
  std::string log() const;

  std::string dir_;
  pid_t pid_ = -1;
};
