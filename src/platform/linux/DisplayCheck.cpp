#include "platform/linux/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {

DisplayCheck::DisplayCheck() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if ((qpa && std::strncmp(qpa, "xcb", 3) != 0) || (!qpa && std::getenv("WAYLAND_DISPLAY"))) {
    reachable_ = true;  // offscreen, wayland...
    return;
  }
  display_ = XOpenDisplay(nullptr);
  reachable_ = display_ != nullptr;
}

DisplayCheck::~DisplayCheck() {
  release();
}

void DisplayCheck::release() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
}

}  // namespace platform
