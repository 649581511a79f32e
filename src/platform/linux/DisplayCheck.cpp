#include "platform/linux/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace platform {

bool displayReachable() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa && std::strncmp(qpa, "xcb", 3) != 0) return true;  // offscreen, wayland...
  if (!qpa && std::getenv("WAYLAND_DISPLAY")) return true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace platform
