/*
 * Treats a picture as black when its size is unusable, its buffer holds fewer than width × height
 * pixels, or every sampled pixel has zero colour bytes.
 */
#include "platform/ScreenGrabber.h"

#include <algorithm>

namespace platform {

bool looksBlack(const ScreenPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return true;
  const std::size_t expected =
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.pixels.size() < expected) return true;
  // About 64 × 64 samples whatever the size.
  const int stepX = std::max(1, picture.width / 64);
  // For a 1920 × 1080 picture the steps are 30 and 16, so 64 columns by 68 rows are read.
  const int stepY = std::max(1, picture.height / 64);
  for (int y = 0; y < picture.height; y += stepY) {
    for (int x = 0; x < picture.width; x += stepX) {
      const uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      if ((p & 0x00FFFFFFu) != 0) return false;
    }
  }
  return true;
}

}  // namespace platform
