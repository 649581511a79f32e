#pragma once

#include <string>

#include "platform/DesktopWindows.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's name

namespace platform {

// The window list of the X server. With a window manager: its stacking list
// (_NET_CLIENT_LIST_STACKING) with each client's frame (_NET_FRAME_EXTENTS), leaving out desktop
// windows, hidden (minimised) ones and those of other desktops. Without one: the root's mapped
// children in stacking order. One connection of its own, opened on first use; main thread only.
class X11DesktopWindows final : public DesktopWindows {
 public:
  explicit X11DesktopWindows(std::string display = {});
  ~X11DesktopWindows() override;
  X11DesktopWindows(const X11DesktopWindows&) = delete;
  X11DesktopWindows& operator=(const X11DesktopWindows&) = delete;

  std::vector<DesktopWindow> stacking() override;
  std::optional<std::pair<int, int>> pointer() override;

 private:
  bool open();
  std::vector<DesktopWindow> managed(const std::vector<unsigned long>& bottomUp);
  std::vector<DesktopWindow> unmanaged();

  std::string displayName_;
  _XDisplay* display_ = nullptr;
};

}  // namespace platform
