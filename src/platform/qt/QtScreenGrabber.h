#pragma once

#include "platform/ScreenGrabber.h"

namespace platform {

// Screens through QScreen; a picture through QScreen::grabWindow of the root window, which on X11
// reads the server's frame buffer (what the user sees, windows of every client included). Under
// Wayland a client may not read the screen: unavailableReason says so.
class QtScreenGrabber final : public ScreenGrabber {
 public:
  std::vector<ScreenRect> screens() override;
  ScreenPicture grab(std::size_t screenIndex) override;
  std::string unavailableReason() const override;
};

}  // namespace platform
