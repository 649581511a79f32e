#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DesktopWindows.h"

namespace platform {

// One screen's picture: 32-bit pixels 0xAARRGGBB, row after row, width × height of them.
struct ScreenPicture {
  ScreenRect frame;  // where the screen sits on the desktop
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::string problem;  // why there is no picture; empty when there is one
  bool black = false;   // black all over: what a refused grab looks like
};

// The screens and their frozen pictures.
class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // Every screen, in the desktop's order (the primary one first).
  virtual std::vector<ScreenRect> screens() = 0;
  virtual ScreenPicture grab(std::size_t screenIndex) = 0;
  // Why no screen can be grabbed at all (a Wayland session); empty when grabbing works.
  virtual std::string unavailableReason() const { return {}; }
};

// Whether a picture is black all over, as a grab the server refused comes back. Samples a grid,
// so a black wallpaper with one lit window is not taken for one.
bool looksBlack(const ScreenPicture& picture);

}  // namespace platform
