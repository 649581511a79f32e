#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// tessaly-xtarget on a given X display, recording what it receives into a file. Ready once the
// target holds the input focus.
class XTargetProcess {
 public:
  XTargetProcess(const std::string& binary, const std::string& display, const std::string& out);
  ~XTargetProcess();
  XTargetProcess(const XTargetProcess&) = delete;
  XTargetProcess& operator=(const XTargetProcess&) = delete;

  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace testsupport
