#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HidBackend.h"
#include "platform/Loop.h"

namespace platform {

// One device opened through hidapi's hidraw backend, with a reader thread that hands every input
// report to the main loop.
class HidapiConnection final : public HidConnection {
 public:
  // None when the node cannot be opened.
  static std::shared_ptr<HidapiConnection> open(const std::string& devnode, bool numbered,
                                                std::size_t maxInputReportSize, Loop& mainLoop,
                                                HidBackend::InputHandler handler);
  ~HidapiConnection() override;

  bool write(const uint8_t* report, std::size_t length) override;
  void close() override;

 private:
  struct Delivery;
  HidapiConnection(void* device, bool numbered, std::size_t readSize, Loop& mainLoop,
                   HidBackend::InputHandler handler);
  void readLoop();

  void* device_;  // hid_device*
  const bool numbered_;
  const std::size_t readSize_;
  Loop& mainLoop_;
  std::shared_ptr<Delivery> delivery_;
  // hidapi keeps per-device error text that read and write both replace, so every call on the
  // device is made under this lock; a waiting writer makes the reader step aside.
  std::mutex io_;
  std::atomic<int> writersWaiting_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace platform
