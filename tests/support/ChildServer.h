#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A local server run as a child process (a Python script, the service emulator). Its first
// line on standard output must end with the port it listens on ("PORT 4242",
// "... listening on 127.0.0.1:4242"). Killed with the object.
class ChildServer {
 public:
  explicit ChildServer(const std::vector<std::string>& argv);
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  // 0 when the server did not come up; startError() says why.
  uint16_t port() const { return port_; }
  const std::string& startError() const { return startError_; }
  std::string url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  uint16_t port_ = 0;
  std::string startError_;
};

}  // namespace testsupport
