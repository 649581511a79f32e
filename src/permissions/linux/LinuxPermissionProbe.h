#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "permissions/PermissionProbe.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's name

// The three tests on Linux. The device test reads the udev rule folders and sysfs/dev under
// `root` ("" for the real system; a test gives a folder of its own).
class LinuxPermissionProbe final : public PermissionProbe {
 public:
  explicit LinuxPermissionProbe(std::string root = "");
  ~LinuxPermissionProbe() override;
  LinuxPermissionProbe(const LinuxPermissionProbe&) = delete;
  LinuxPermissionProbe& operator=(const LinuxPermissionProbe&) = delete;

  PermissionAnswer typing() override;
  int deviceAccess(std::string* note) override;
  PermissionAnswer screenCapture() override;

  // Where the rule is looked for, under the root.
  static const std::vector<std::string>& ruleFolders();
  static constexpr const char* kRuleName = "70-tessaly.rules";

 private:
  _XDisplay* display();

  std::string root_;
  _XDisplay* display_ = nullptr;
  bool triedDisplay_ = false;
};
