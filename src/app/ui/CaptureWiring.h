#pragma once

#include <memory>

#include "capture/ScreenShotManager.h"
#include "capture/ui/QtCaptureDesktop.h"
#include "device/ScreenCaptureStarter.h"
#include "platform/linux/X11DesktopWindows.h"
#include "platform/qt/QtScreenGrabber.h"

// The screen capture of the program: Qt's screens, the X server's window list, the overlays and
// the save panel behind one ScreenShotManager, which every entry point starts.
class CaptureWiring {
 public:
  CaptureWiring(platform::Loop& mainLoop, core::NotificationCenter& center, QvConfig& config,
                platform::Pasteboard& pasteboard);

  capture::ScreenShotManager& manager() { return manager_; }
  // The device link's view of it: the screenshot key starts a capture.
  ScreenCaptureStarter& starter() { return starter_; }

 private:
  platform::QtScreenGrabber grabber_;
  platform::X11DesktopWindows windows_;
  capture::QtCaptureDesktop desktop_;
  capture::QtSaveLocationChooser saveChooser_;
  capture::ScreenShotManager manager_;
  class Starter final : public ScreenCaptureStarter {
   public:
    explicit Starter(capture::ScreenShotManager& manager) : manager_(manager) {}
    void startCapture() override { manager_.startCapture(); }

   private:
    capture::ScreenShotManager& manager_;
  } starter_{manager_};
};
