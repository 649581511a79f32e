/*
 * Frames commands into 64-byte reports and writes them to one device connection kept behind a
 * mutex. send picks the wired or Bluetooth channel fixed at construction, sendOn frames the
 * command, and every path ends in sendData, which copies the current pointer under the lock and
 * writes outside it.
 */
#include "device/HidCommandChannel.h"

#include "device/HidCommandFrame.h"

HidCommandChannel::HidCommandChannel(std::shared_ptr<platform::HidConnection> connection,
                                     bool isBle)
    : deviceRef_(std::move(connection)), isBle_(isBle) {}

uint8_t HidCommandChannel::deviceChannel() const {
  return isBle_ ? HidCommandFrame::kBluetooth : HidCommandFrame::kWired;
}

void HidCommandChannel::send(uint8_t type, const std::vector<uint8_t>& payload) {
  sendOn(deviceChannel(), type, payload);
}

void HidCommandChannel::sendOn(uint8_t channel, uint8_t type, const std::vector<uint8_t>& payload) {
  const HidCommandFrame::Report report = HidCommandFrame::make(channel, type, payload);
  sendData(report.data());
}

void HidCommandChannel::sendData(const uint8_t* buffer) {
  // The write result is not examined: the periodic heartbeat and status queries make up for a
  // lost command.
  if (auto device = connection()) device->write(buffer, HidCommandFrame::kSize);
}

void HidCommandChannel::detach() {
  std::shared_ptr<platform::HidConnection> device;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock and closing after it keeps close out of the critical section; a
    // writer that already copied the pointer still holds its own reference for that write.
    device.swap(deviceRef_);
  }
  if (device) device->close();
}

bool HidCommandChannel::isAttached() const {
  return connection() != nullptr;
}

std::shared_ptr<platform::HidConnection> HidCommandChannel::connection() const {
  std::lock_guard lock(mutex_);
  return deviceRef_;
}
