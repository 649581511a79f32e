#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A device's identity while it stays attached: stable from attach to removal, never reused for
// another device during the process.
using HidHandle = uint64_t;

struct HidDeviceDescription {
  HidHandle handle = 0;
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  uint32_t maxInputReportSize = 0;   // bytes, report id included when the device numbers reports
  uint32_t maxOutputReportSize = 0;  // the same for output reports
};

// One opened device. write() may be called from any thread, from two at once too (the status
// timer's background queue and the main thread both write commands).
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // Writes one output report; report[0] is the report id. False when the write failed.
  virtual bool write(const uint8_t* report, std::size_t length) = 0;
  // Stops input delivery: no input handler call starts after close() returns on the main loop.
  virtual void close() = 0;
};

// Discovery, open and report transport of HID devices. Every callback runs on the main loop.
class HidBackend {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void hidDeviceAttached(const HidDeviceDescription& device) = 0;
    virtual void hidDeviceRemoved(HidHandle handle) = 0;
  };
  // One input report: its report id, the bytes laid out as the device numbers them (report id at
  // offset 0 when the device uses numbered reports) and the number of bytes.
  using InputHandler =
      std::function<void(uint8_t reportId, const uint8_t* data, std::size_t length)>;

  // Runs on the thread that reads the device, before a report is posted to the main loop: true
  // when it has dealt with the report, which is then not posted. It must not block, and owns
  // whatever it touches: it may still run while or after the device is closed.
  using InputFilter =
      std::function<bool(uint8_t reportId, const uint8_t* data, std::size_t length)>;

  virtual ~HidBackend() = default;

  // Starts discovery: devices already present and those attached later are reported to the
  // listener, removals too, until stop(). False when discovery cannot run at all.
  virtual bool start(Listener& listener) = 0;
  virtual void stop() = 0;

  // Opens an attached device; nullptr when that fails (no access to the node, device gone).
  // The filter may be empty.
  virtual std::shared_ptr<HidConnection> open(HidHandle handle, InputHandler handler,
                                              InputFilter filter) = 0;
  std::shared_ptr<HidConnection> open(HidHandle handle, InputHandler handler) {
    return open(handle, std::move(handler), {});
  }
};

}  // namespace platform
