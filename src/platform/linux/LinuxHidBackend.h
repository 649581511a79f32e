#pragma once

#include <memory>

#include "platform/HidBackend.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/linux/HidrawDeviceTable.h"
#include "platform/linux/UdevHidrawMonitor.h"

namespace platform {

// HID devices on Linux: udev finds the hidraw nodes, sysfs describes them, hidapi opens, reads
// and writes them. Every listener and input callback runs on the main loop.
class LinuxHidBackend final : public HidBackend {
 public:
  explicit LinuxHidBackend(Loop& mainLoop);
  ~LinuxHidBackend() override;

  bool start(Listener& listener) override;
  void stop() override;
  using HidBackend::open;
  std::shared_ptr<HidConnection> open(HidHandle handle, InputHandler handler,
                                      InputFilter filter) override;

  // One udev event, on the main loop (public for the tests that feed sysfs fixtures).
  void apply(const UdevHidrawMonitor::Event& event);

 private:
  Loop& mainLoop_;
  Listener* listener_ = nullptr;
  HidrawDeviceTable table_;
  UdevHidrawMonitor monitor_;
  platform::LifetimeToken alive_;
};

}  // namespace platform
