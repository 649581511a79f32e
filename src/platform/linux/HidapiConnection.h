#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/HidBackend.h"
#include "platform/Loop.h"
#include "platform/linux/HidrawReader.h"

namespace platform {

// One device opened through hidapi's hidraw backend for writing, and read from a descriptor of its
// own by a HidrawReader, which hands every input report to the main loop and sleeps in between.
class HidapiConnection final : public HidConnection {
 public:
  // None when the node cannot be opened.
  static std::shared_ptr<HidapiConnection> open(const std::string& devnode, bool numbered,
                                                std::size_t maxInputReportSize, Loop& mainLoop,
                                                HidBackend::InputHandler handler,
                                                HidBackend::InputFilter filter = {});
  ~HidapiConnection() override;

  bool write(const uint8_t* report, std::size_t length) override;
  void close() override;

 private:
  struct Delivery;
  HidapiConnection(void* device, bool numbered, Loop& mainLoop, HidBackend::InputHandler handler,
                   HidBackend::InputFilter filter);
  void deliver(const uint8_t* data, std::size_t length);

  void* device_;  // hid_device*
  const bool numbered_;
  Loop& mainLoop_;
  std::shared_ptr<Delivery> delivery_;
  const HidBackend::InputFilter filter_;  // called on the reader's thread
  // hidapi keeps per-device error text that every write replaces: one write at a time.
  std::mutex io_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<HidrawReader> reader_;
};

}  // namespace platform
