#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// tessaly-xtarget on a given X display, recording what it receives into a file. Ready once the
// target holds the input focus. options: more of its arguments (--lag MS, --work MS).
class XTargetProcess {
 public:
  XTargetProcess(const std::string& binary, const std::string& display, const std::string& out,
                 std::vector<std::string> options = {});
  ~XTargetProcess();
  XTargetProcess(const XTargetProcess&) = delete;
  XTargetProcess& operator=(const XTargetProcess&) = delete;

  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace testsupport
