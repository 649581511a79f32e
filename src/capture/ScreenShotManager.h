#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureCanvas.h"
#include "capture/ScreenShotWindowControl.h"
#include "platform/Loop.h"

class QvConfig;
namespace core {
class NotificationCenter;
}
namespace platform {
class Pasteboard;
}

namespace capture {

// The capture session: every screen frozen under an overlay, one selection, annotations, and a
// finishing action (copy, save, OCR, cancel). One session at a time; every entry point (the
// device's screenshot key, Control+Alt+X, tessaly --capture) comes here.
//
// What runs when: startCapture lists the windows, then opens one overlay per screen (each grabs
// its screen first, so the overlays are not in the pictures); the pointer's screen highlights
// the window under it. A press on a screen makes the selection there; the finishing action of
// its tool bar encodes the selection with the annotations burnt in and ends the session.
// What runs where: everything on the main loop.
class ScreenShotManager final {
 public:
  struct Services {
    CaptureDesktop& desktop;
    QvConfig& config;
    core::NotificationCenter& center;
    platform::Pasteboard& pasteboard;
    SaveLocationChooser& saveChooser;
    platform::Loop& mainLoop;
  };
  explicit ScreenShotManager(Services services);
  ~ScreenShotManager();

  void startCapture();
  // Ends the session, with its image or none (cancelled); nothing outside a session.
  void endCapture(const std::optional<std::vector<uint8_t>>& image);
  // Undoes the last annotation on every screen.
  void back();

  bool isWorking() const { return isWorking_; }
  CaptureState captureState() const { return captureState_; }
  void setCaptureState(CaptureState state) { captureState_ = state; }
  int drawType() const { return drawType_; }
  void setDrawType(int tool) { drawType_ = tool; }
  const std::vector<std::unique_ptr<ScreenShotWindowControl>>& controllers() const {
    return controllers_;
  }

  // From the controllers: the pointer moved while hovering; a finishing tag (0 copy, 1 cancel,
  // 2 save, 3 OCR) was clicked on one screen.
  void hover(Point p);
  void finish(int tag, ScreenShotWindowControl& screen);

 private:
  bool openOverlays();
  void save(const std::vector<uint8_t>& png);
  void sayOnce(const std::string& problem);

  Services services_;
  bool isWorking_ = false;
  CaptureState captureState_ = CaptureState::idle;
  int drawType_ = kRectangle;
  std::vector<platform::DesktopWindow> arrayRect_;
  std::vector<std::unique_ptr<ScreenShotWindowControl>> controllers_;
  bool unavailableSaid_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace capture
