#include "platform/linux/XErrorTrap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Guards the trap list and every trap's error code; never held around an Xlib call, because
// Xlib calls the handler with the connection locked.
std::mutex& trapsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<XErrorTrap*>& traps() {
  static std::vector<XErrorTrap*> list;
  return list;
}

}  // namespace

// A friend in all but name: the handler reaches the trap through this.
struct XErrorTrapAccess {
  static _XDisplay* display(const XErrorTrap& trap) { return trap.display_; }
  static void record(XErrorTrap& trap, int code) {
    if (trap.error_ == 0) trap.error_ = code;
  }
};

namespace {

int onError(Display* display, XErrorEvent* event) {
  std::lock_guard lock(trapsMutex());
  auto& list = traps();
  const auto newest = std::find_if(list.rbegin(), list.rend(), [&](XErrorTrap* trap) {
    return XErrorTrapAccess::display(*trap) == display;
  });
  if (newest != list.rend()) XErrorTrapAccess::record(**newest, event->error_code);
  return 0;
}

int onIoError(Display* /*display*/) {
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(_XDisplay* display) : display_(display) {
  install();
  std::lock_guard lock(trapsMutex());
  traps().push_back(this);
}

XErrorTrap::~XErrorTrap() {
  std::lock_guard lock(trapsMutex());
  auto& list = traps();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int XErrorTrap::error() const {
  std::lock_guard lock(trapsMutex());
  return error_;
}

void XErrorTrap::clear() {
  std::lock_guard lock(trapsMutex());
  error_ = 0;
}

void XErrorTrap::install() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onIoError);
  });
}

}  // namespace platform
