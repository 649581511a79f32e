/*
 * Chooses the hover selection by walking the window stack front to back, in desktop coordinates.
 */
#include "capture/WindowPick.h"

namespace capture {

Rect rectOf(const platform::ScreenRect& r) {
  return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
          static_cast<double>(r.height)};
}

Rect pickWindow(const std::vector<platform::DesktopWindow>& frontFirst, Point pointer,
                const Rect& screen) {
  for (const platform::DesktopWindow& window : frontFirst) {
    const Rect r = rectOf(window.frame);
    // A window under the pointer whose frame lies wholly off this screen has an empty intersection
    // and is passed over for the one behind it.
    if (!r.contains(pointer)) continue;
    const Rect onScreen = r.intersected(screen);
    if (onScreen.w > 0 && onScreen.h > 0) return onScreen;
  }
  return screen;
}

}  // namespace capture
