#pragma once

namespace platform {

// True when the X display named by DISPLAY accepts a connection (or another Qt platform is
// chosen). Qt aborts when it cannot reach the display; the program checks first and says so.
bool displayReachable();

}  // namespace platform
