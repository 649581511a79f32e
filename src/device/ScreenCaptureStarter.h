#pragma once

// The screen-capture manager as the device's screenshot key sees it.
class ScreenCaptureStarter {
 public:
  virtual ~ScreenCaptureStarter() = default;
  virtual void startCapture() = 0;
};
