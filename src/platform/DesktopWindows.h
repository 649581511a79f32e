#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A rectangle in root-window coordinates: origin at the top-left corner of the whole desktop,
// y growing downwards, in pixels.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct DesktopWindow {
  unsigned long id = 0;
  ScreenRect frame;  // with the window manager's decorations
  std::string name;
};

// The desktop's top-level windows and the pointer, as the capture's hover selection needs them.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // Windows the user sees on the current desktop, front-most first.
  virtual std::vector<DesktopWindow> stacking() = 0;
  // The pointer in root coordinates; none when the display cannot be asked.
  virtual std::optional<std::pair<int, int>> pointer() = 0;
};

}  // namespace platform
