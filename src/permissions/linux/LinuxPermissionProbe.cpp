/*
 * Answers the three permission tests on Linux from X11 and the file system. typing and
 * screenCapture share one X display, opened on first use, and both succeed on Wayland with a note.
 * deviceAccess first looks for the udev rule in each rule folder under root_. It then checks read
 * and write access on the /dev node of every hidraw device whose HID_ID is in the list.
 */
#include "permissions/linux/LinuxPermissionProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The devices the udev rule opens (bus:vendor:product as the kernel writes HID_ID).
constexpr const char* kDeviceIds[] = {"0003:0000248A:00008100", "0003:0000248B:00008100",
                                      "0005:0000248B:00008266"};

bool onWayland() {
  const char* type = std::getenv("XDG_SESSION_TYPE");    // NOLINT(concurrency-mt-unsafe)
  const char* wayland = std::getenv("WAYLAND_DISPLAY");  // NOLINT(concurrency-mt-unsafe)
  return (type && std::string(type) == "wayland") || (wayland && *wayland);
}

// Returns the HID_ID value of a uevent file upper-cased, so "0003:0000248a:00008100" becomes
// "0003:0000248A:00008100" and compares with the list whatever hex case the kernel used. A missing
// file or line gives an empty id that matches no listed device.
std::string hidId(const fs::path& uevent) {
  std::ifstream in(uevent);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("HID_ID=", 0) == 0) {
      std::string id = line.substr(7);
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return id;
    }
  }
  return "";
}

bool isOurDevice(const std::string& id) {
  for (const char* known : kDeviceIds) {
    if (id == known) return true;
  }
  return false;
}

}  // namespace

LinuxPermissionProbe::LinuxPermissionProbe(std::string root) : root_(std::move(root)) {}

LinuxPermissionProbe::~LinuxPermissionProbe() {
  if (display_) XCloseDisplay(display_);
}

const std::vector<std::string>& LinuxPermissionProbe::ruleFolders() {
  static const std::vector<std::string> folders = {"/etc/udev/rules.d", "/usr/lib/udev/rules.d",
                                                   "/lib/udev/rules.d",
                                                   "/usr/local/lib/udev/rules.d"};
  return folders;
}

_XDisplay* LinuxPermissionProbe::display() {
  // triedDisplay_ keeps a failed XOpenDisplay from being retried on every refresh; a connection
  // that opened lives until the destructor closes it.
  if (!triedDisplay_) {
    triedDisplay_ = true;
    display_ = XOpenDisplay(nullptr);
  }
  return display_;
}

PermissionAnswer LinuxPermissionProbe::typing() {
  Display* x = display();
  if (!x) return {false, "没有 X11 显示：Tessaly 只能在 X11 会话中输入文字"};
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(x, "XTEST", &opcode, &event, &error)) {
    return {false, "X 服务器没有 XTest 扩展，无法模拟键盘输入"};
  }
  if (onWayland()) return {true, "Wayland 会话：只能向 XWayland 窗口输入"};
  return {true, ""};
}

// Returns 0 when granted, 1 when no rule file is found in any folder, and 2 when a listed device's
// node cannot be read and written. Devices that are not plugged in are not checked, so with none
// attached the rule alone counts as granted.
int LinuxPermissionProbe::deviceAccess(std::string* note) {
  bool ruleFound = false;
  std::error_code ec;
  for (const std::string& folder : ruleFolders()) {
    if (fs::is_regular_file(root_ + folder + "/" + kRuleName, ec)) ruleFound = true;
  }
  if (!ruleFound) {
    if (note) *note = std::string("未安装设备规则 ") + kRuleName;
    return 1;
  }
  for (const auto& entry : fs::directory_iterator(root_ + "/sys/class/hidraw", ec)) {
    if (!isOurDevice(hidId(entry.path() / "device/uevent"))) continue;
    const std::string node = root_ + "/dev/" + entry.path().filename().string();
    if (::access(node.c_str(), R_OK | W_OK) != 0) {
      // Strips root_ so the note names the real path: with root "/tmp/t", "/tmp/t/dev/hidraw3"
      // shows as "/dev/hidraw3".
      if (note) *note = node.substr(root_.size()) + " 还不能读写：请重新插拔设备";
      return 2;
    }
  }
  if (note) note->clear();
  return 0;
}

PermissionAnswer LinuxPermissionProbe::screenCapture() {
  Display* x = display();
  if (!x) return {false, "没有 X11 显示，无法截图"};
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {false, "X 服务器拒绝了截图"};
  XDestroyImage(image);
  if (onWayland()) return {true, "Wayland 会话：截图只包含 XWayland 窗口"};
  return {true, ""};
}
