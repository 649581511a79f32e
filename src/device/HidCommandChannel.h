#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/HidBackend.h"

// The write side of one device: frames commands for the device's channel and writes them.
// Thread-safe: the status timer's background queue writes while the main thread does.
class HidCommandChannel {
 public:
  HidCommandChannel(std::shared_ptr<platform::HidConnection> connection, bool isBle);

  // A command on the device's own channel (0xF1, or 0xF2 for Bluetooth devices).
  void send(uint8_t type, const std::vector<uint8_t>& payload = {});
  // A command on a fixed channel (the receiver 0xF0, firmware commands 0xF1).
  void sendOn(uint8_t channel, uint8_t type, const std::vector<uint8_t>& payload = {});
  // Writes a 64-byte command report as it is; nothing without a device.
  void sendData(const uint8_t* buffer);

  // Forgets the device: later sends write nothing.
  void detach();
  bool isAttached() const;
  uint8_t deviceChannel() const;

 private:
  std::shared_ptr<platform::HidConnection> connection() const;

  mutable std::mutex mutex_;
  std::shared_ptr<platform::HidConnection> deviceRef_;
  const bool isBle_;
};
