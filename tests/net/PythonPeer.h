#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The python3-websockets server of ws_peer.py, started as a child process on a free loopback
// port. Ends with the object.
class PythonPeer {
 public:
  explicit PythonPeer(const std::vector<std::string>& extraArgs = {});
  ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  // 0 when the server did not come up.
  uint16_t port() const { return port_; }
  const std::string& startError() const { return startError_; }

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  uint16_t port_ = 0;
  std::string startError_;
};
