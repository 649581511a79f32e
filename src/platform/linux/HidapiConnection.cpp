/*
 * Opens a hidraw node twice: through hidapi for writes, and as a plain non-blocking descriptor
 * that a HidrawReader polls on its own thread. The reader calls deliver, which applies the filter
 * on that thread and posts a copy of each report to the main loop. The posted task holds only a
 * weak pointer to Delivery, so once the connection is destroyed or closed it drops the report.
 * Writes are serialised by io_ and refused once stop_ is set.
 */
#include "platform/linux/HidapiConnection.h"

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform {

// The handler and whether it may still be called; touched only on the main loop.
struct HidapiConnection::Delivery {
  HidBackend::InputHandler handler;
  bool open = true;
};

std::shared_ptr<HidapiConnection> HidapiConnection::open(const std::string& devnode, bool numbered,
                                                         std::size_t maxInputReportSize,
                                                         Loop& mainLoop,
                                                         HidBackend::InputHandler handler,
                                                         HidBackend::InputFilter filter) {
  hid_device* device = hid_open_path(devnode.c_str());
  if (!device) return nullptr;
  // Reads go through a descriptor of their own, so the reader can sleep in poll instead of
  // taking turns with the writers on hidapi's device.
  const int fd = ::open(devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Without the read descriptor the hidapi handle is closed again, so nothing is left open.
  if (fd < 0) {
    hid_close(device);
    return nullptr;
  }
  std::shared_ptr<HidapiConnection> connection(
      new HidapiConnection(device, numbered, mainLoop, std::move(handler), std::move(filter)));
  // At least 64 bytes plus one for a report id byte. Example: a declared size of 0 gives 65, and
  // 512 gives 513.
  const std::size_t readSize = std::max<std::size_t>(maxInputReportSize, 64) + 1;
  // The raw pointer stays valid because the destructor resets reader_, joining its thread, before
  // any member goes.
  HidapiConnection* self = connection.get();
  connection->reader_ = HidrawReader::start(
      fd, readSize,
      [self](const uint8_t* data, std::size_t length) { self->deliver(data, length); });
  // start closes fd itself on failure. Dropping the connection here runs the destructor with no
  // reader, which closes the hidapi device.
  if (!connection->reader_) return nullptr;
  return connection;
}

HidapiConnection::HidapiConnection(void* device, bool numbered, Loop& mainLoop,
                                   HidBackend::InputHandler handler, HidBackend::InputFilter filter)
    : device_(device),
      numbered_(numbered),
      mainLoop_(mainLoop),
      delivery_(std::make_shared<Delivery>(Delivery{std::move(handler), true})),
      filter_(std::move(filter)) {}

HidapiConnection::~HidapiConnection() {
  stop_ = true;
  reader_.reset();  // joins the reader before the device goes
  hid_close(static_cast<hid_device*>(device_));
}

bool HidapiConnection::write(const uint8_t* report, std::size_t length) {
  std::lock_guard lock(io_);
  if (stop_) return false;
  return hid_write(static_cast<hid_device*>(device_), report, length) == static_cast<int>(length);
}

void HidapiConnection::close() {
  // Queued reports then skip the handler and later writes fail, but the reader keeps running until
  // the connection is destroyed.
  delivery_->open = false;
  stop_ = true;
}

void HidapiConnection::deliver(const uint8_t* data, std::size_t length) {
  if (length == 0) return;
  // For numbered devices, the first byte is the report id, and it stays in the data passed on.
  const uint8_t reportId = numbered_ ? data[0] : 0;
  // A filter that returns true keeps the report from the main loop.
  if (filter_ && filter_(reportId, data, length)) return;
  std::weak_ptr<Delivery> delivery = delivery_;
  // The reader reuses its buffer, so the task carries its own copy.
  mainLoop_.post([delivery, reportId, report = std::vector<uint8_t>(data, data + length)] {
    auto target = delivery.lock();
    if (target && target->open) target->handler(reportId, report.data(), report.size());
  });
}

}  // namespace platform
