#pragma once

// The controller of keyboard-hotkey devices (OldDevice) as the device manager drives it. The
// hotkey-device subsystem implements it.
class HotkeyDeviceControl {
 public:
  virtual ~HotkeyDeviceControl() = default;
  virtual void stopAll() {}
  virtual void asrDown() {}
  virtual void asrUp() {}
  virtual void traDown() {}
  virtual void traUp() {}
};
