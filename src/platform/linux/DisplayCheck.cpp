#include "platform/linux/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {

// Made once at start, before the program has other threads.
DisplayCheck::DisplayCheck() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");      // NOLINT(concurrency-mt-unsafe)
  const char* wayland = std::getenv("WAYLAND_DISPLAY");  // NOLINT(concurrency-mt-unsafe)
  if ((qpa && std::strncmp(qpa, "xcb", 3) != 0) || (!qpa && wayland)) {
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
