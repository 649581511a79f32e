/*
 * Moves a rectangle's origin from bottom-left to top-left: a y of 132 and a height of 58 on a
 * 1080-high screen become a y of 890.
 */
#include "session/VoiceWindowGeometry.h"

namespace voicewindow {

core::Rect toTopLeft(const core::Rect& rect, double containerHeight) {
  return {{rect.origin.x, containerHeight - rect.origin.y - rect.size.height}, rect.size};
}

}  // namespace voicewindow
