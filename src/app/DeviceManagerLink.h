#pragma once

#include <memory>
#include <vector>

#include "core/DeviceInfo.h"

class QvHidDevice;

// What the application controller asks of the device manager. The device manager itself lives in
// device/; an adapter in app/ implements this over it, so the controller is tested with a fake.
class DeviceManagerLink {
 public:
  virtual ~DeviceManagerLink() = default;
  // The connected controllers whose model is known, in registry order.
  virtual std::vector<std::shared_ptr<QvHidDevice>> connectDevices() = 0;
  virtual bool hasA5Device() = 0;
  virtual bool hasAIDevice() = 0;
  virtual void asrInputTypeChange() = 0;
  virtual void deviceUpdate(const DeviceInfo& info) = 0;
  virtual void disConnect() = 0;
  // The keyboard-hotkey device's voice keys.
  virtual void c1AsrDown() {}
  virtual void c1AsrUp() {}
  virtual void c1TraDown() {}
  virtual void c1TraUp() {}
};
