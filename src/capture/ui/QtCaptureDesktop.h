#pragma once

#include "capture/CaptureCanvas.h"
#include "platform/DesktopWindows.h"
#include "platform/ScreenGrabber.h"

class QWidget;

namespace capture {

// The desktop of a capture: the platform's screens, pictures and window list, and an overlay
// per screen.
class QtCaptureDesktop final : public CaptureDesktop {
 public:
  QtCaptureDesktop(platform::ScreenGrabber& grabber, platform::DesktopWindows& windows);

  std::string unavailableReason() override;
  std::vector<platform::DesktopWindow> windows() override;
  std::vector<Rect> screens() override;
  std::unique_ptr<CaptureCanvas> openCanvas(std::size_t index, CanvasInput& input,
                                            std::string* problem) override;
  std::optional<Point> pointer() override;

 private:
  platform::ScreenGrabber& grabber_;
  platform::DesktopWindows& windows_;
};

// The save panel: Qt's own file dialog, opened without blocking the main loop.
class QtSaveLocationChooser final : public SaveLocationChooser {
 public:
  void choose(const std::string& suggestedName,
              std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace capture
