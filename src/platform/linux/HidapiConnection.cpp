#include "platform/linux/HidapiConnection.h"

#include <hidapi.h>
#include <pthread.h>

#include <vector>

namespace platform {

namespace {
constexpr int kReadTimeoutMs = 20;  // how long the reader holds the device lock at most
}

// The handler and whether it may still be called; touched only on the main loop.
struct HidapiConnection::Delivery {
  HidBackend::InputHandler handler;
  bool open = true;
};

std::shared_ptr<HidapiConnection> HidapiConnection::open(const std::string& devnode, bool numbered,
                                                         std::size_t maxInputReportSize,
                                                         Loop& mainLoop,
                                                         HidBackend::InputHandler handler) {
  hid_device* device = hid_open_path(devnode.c_str());
  if (!device) return nullptr;
  const std::size_t readSize = std::max<std::size_t>(maxInputReportSize, 64) + 1;
  return std::shared_ptr<HidapiConnection>(
      new HidapiConnection(device, numbered, readSize, mainLoop, std::move(handler)));
}

HidapiConnection::HidapiConnection(void* device, bool numbered, std::size_t readSize,
                                   Loop& mainLoop, HidBackend::InputHandler handler)
    : device_(device),
      numbered_(numbered),
      readSize_(readSize),
      mainLoop_(mainLoop),
      delivery_(std::make_shared<Delivery>(Delivery{std::move(handler), true})) {
  reader_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "hid-reader");
    readLoop();
  });
}

HidapiConnection::~HidapiConnection() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  hid_close(static_cast<hid_device*>(device_));
}

bool HidapiConnection::write(const uint8_t* report, std::size_t length) {
  ++writersWaiting_;
  std::lock_guard lock(io_);
  --writersWaiting_;
  if (stop_) return false;
  return hid_write(static_cast<hid_device*>(device_), report, length) == static_cast<int>(length);
}

void HidapiConnection::close() {
  delivery_->open = false;
  stop_ = true;
}

void HidapiConnection::readLoop() {
  std::vector<uint8_t> buffer(readSize_);
  std::weak_ptr<Delivery> delivery = delivery_;
  while (!stop_) {
    while (writersWaiting_ > 0) std::this_thread::yield();
    int n = 0;
    {
      std::lock_guard lock(io_);
      n = hid_read_timeout(static_cast<hid_device*>(device_), buffer.data(), buffer.size(),
                           kReadTimeoutMs);
    }
    if (n < 0) return;  // the device went away; udev reports the removal
    if (n == 0) continue;
    const uint8_t reportId = numbered_ ? buffer[0] : 0;
    std::vector<uint8_t> report(buffer.begin(), buffer.begin() + n);
    mainLoop_.post([delivery, reportId, report = std::move(report)] {
      auto target = delivery.lock();
      if (target && target->open) target->handler(reportId, report.data(), report.size());
    });
  }
}

}  // namespace platform
