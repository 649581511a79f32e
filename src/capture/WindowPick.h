#pragma once

#include <vector>

#include "capture/CaptureGeometry.h"
#include "platform/DesktopWindows.h"

namespace capture {

// The hover selection on one screen: the front-most window under the pointer, else the whole
// screen. The result is clipped to the screen, since each screen frames only its own part of a
// window that spans two.
Rect pickWindow(const std::vector<platform::DesktopWindow>& frontFirst, Point pointer,
                const Rect& screen);

Rect rectOf(const platform::ScreenRect& r);

}  // namespace capture
