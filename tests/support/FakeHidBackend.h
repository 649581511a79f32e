#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/HidBackend.h"

// A HID backend driven by the test: attach and remove devices, feed input reports, read what the
// program wrote.
class FakeHidBackend final : public platform::HidBackend {
 public:
  struct Device {
    InputHandler handler;
    InputFilter filter;
    int filtered = 0;  // reports the filter dealt with, off the main loop on a real backend
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> writes;
    bool closed = false;
  };

  bool startResult = true;
  bool stopped = false;
  Listener* listener = nullptr;
  std::set<platform::HidHandle> unopenable;
  std::map<platform::HidHandle, std::shared_ptr<Device>> opened;

  bool start(Listener& l) override {
    listener = &l;
    return startResult;
  }
  void stop() override {
    listener = nullptr;
    stopped = true;
  }
  using HidBackend::open;
  std::shared_ptr<platform::HidConnection> open(platform::HidHandle handle, InputHandler handler,
                                                InputFilter filter) override;

  void attach(platform::HidHandle handle, uint32_t vendorId = 0x248A, uint32_t productId = 0x8100,
              uint32_t maxIn = 64, uint32_t maxOut = 64) {
    if (listener) listener->hidDeviceAttached({handle, vendorId, productId, maxIn, maxOut});
  }
  void remove(platform::HidHandle handle) {
    if (listener) listener->hidDeviceRemoved(handle);
  }
  // Delivers one report; report[0] is its id.
  void input(platform::HidHandle handle, const std::vector<uint8_t>& report);
  // A 64-byte vendor report of message type `type` (byte 1 0xFE, type at byte 3), with payload
  // bytes from offset 7.
  static std::vector<uint8_t> vendor(uint8_t type, const std::vector<uint8_t>& payload = {});

  std::vector<std::vector<uint8_t>> writes(platform::HidHandle handle) const;
  // The message type (byte 5) of every command written, in order.
  std::vector<uint8_t> commandTypes(platform::HidHandle handle) const;
  void clearWrites(platform::HidHandle handle);
};
