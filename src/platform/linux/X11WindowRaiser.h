#pragma once

#include <string>
#include <vector>

namespace platform {

// Brings a running application's top-level window to the front through the window manager
// (EWMH _NET_ACTIVE_WINDOW), found by its WM_CLASS. Opens its own display connection per call,
// so it may be used from any thread.
class X11WindowRaiser {
 public:
  // classNames are compared without regard to letter case with both parts of WM_CLASS. False
  // when there is no display or no such window.
  static bool raise(const std::vector<std::string>& classNames);
};

}  // namespace platform
