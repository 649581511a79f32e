#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// A private X server for one test: Xvfb on a display number it picks itself (-displayfd).
class XvfbServer {
 public:
  // resetWhenLastClientLeaves: Xvfb's own default (no -noreset), as some desktops run their
  // server; the tests' default keeps the server as it is between clients.
  explicit XvfbServer(bool resetWhenLastClientLeaves = false);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return pid_ > 0 && !display_.empty(); }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testsupport
