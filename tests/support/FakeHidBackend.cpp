/*
 * Implements the test side of the fake HID backend. open() registers a shared Device record for
 * each handle in `opened` and gives the program a connection that appends every written report to
 * that record under its mutex. input() passes reports from the test through the device's filter
 * and then its handler. writes(), commandTypes() and clearWrites() let the test inspect or reset
 * what was written. A handle in `unopenable` makes open() fail, and a closed connection rejects
 * writes and stops further input to that handle.
 */
#include "FakeHidBackend.h"

namespace {

// Shares the Device with the backend's `opened` map, so the record outlives the connection and the
// test can still read writes after the program drops it.
class FakeConnection final : public platform::HidConnection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeHidBackend::Device> device)
      : device_(std::move(device)) {}
  bool write(const uint8_t* report, std::size_t length) override {
    std::lock_guard lock(device_->mutex);
    // After close(), every write fails and stores nothing.
    if (device_->closed) return false;
    device_->writes.emplace_back(report, report + length);
    return true;
  }
  void close() override {
    std::lock_guard lock(device_->mutex);
    device_->closed = true;
  }

 private:
  std::shared_ptr<FakeHidBackend::Device> device_;
};

}  // namespace

std::shared_ptr<platform::HidConnection> FakeHidBackend::open(platform::HidHandle handle,
                                                              InputHandler handler,
                                                              InputFilter filter) {
  // Returns null so the program sees a failed open. Reopening a handle replaces its earlier
  // Device, so writes kept for it are dropped.
  if (unopenable.count(handle)) return nullptr;
  auto device = std::make_shared<Device>();
  device->handler = std::move(handler);
  device->filter = std::move(filter);
  opened[handle] = device;
  return std::make_shared<FakeConnection>(device);
}

void FakeHidBackend::input(platform::HidHandle handle, const std::vector<uint8_t>& report) {
  auto it = opened.find(handle);
  // Reports for an unopened or closed handle are dropped silently, and so are empty ones, which
  // have no id byte.
  if (it == opened.end() || it->second->closed || report.empty()) return;
  // An exact-size heap copy, so a read past the report's length trips AddressSanitizer.
  auto copy = std::make_unique<uint8_t[]>(report.size());
  std::copy(report.begin(), report.end(), copy.get());
  // When the filter returns true, the report counts as handled there and never reaches the
  // handler; two filtered reports leave `filtered` at 2 and the handler uncalled.
  if (it->second->filter && it->second->filter(report[0], copy.get(), report.size())) {
    ++it->second->filtered;
    return;
  }
  it->second->handler(report[0], copy.get(), report.size());
}

std::vector<uint8_t> FakeHidBackend::vendor(uint8_t type, const std::vector<uint8_t>& payload) {
  // Payload bytes beyond the 57 that fit between offset 7 and 64 are dropped rather than growing
  // the report.
  std::vector<uint8_t> report(64, 0);
  report[0] = 0x05;
  report[1] = 0xFE;
  report[3] = type;
  for (std::size_t i = 0; i < payload.size() && 7 + i < report.size(); ++i)
    report[7 + i] = payload[i];
  return report;
}

std::vector<std::vector<uint8_t>> FakeHidBackend::writes(platform::HidHandle handle) const {
  auto it = opened.find(handle);
  if (it == opened.end()) return {};
  // Returns a copy taken under the device's mutex, so the test can read while a connection writes.
  std::lock_guard lock(it->second->mutex);
  return it->second->writes;
}

std::vector<uint8_t> FakeHidBackend::commandTypes(platform::HidHandle handle) const {
  std::vector<uint8_t> types;
  // A write of five bytes or fewer shows as type 0, so short writes keep their place in the list.
  for (const auto& report : writes(handle)) types.push_back(report.size() > 5 ? report[5] : 0);
  return types;
}

void FakeHidBackend::clearWrites(platform::HidHandle handle) {
  auto it = opened.find(handle);
  if (it == opened.end()) return;
  std::lock_guard lock(it->second->mutex);
  it->second->writes.clear();
}
