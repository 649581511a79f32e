/*
 * Joins the bench's simulated devices to the program as a HID backend, all on one loop. Attach and
 * removal notices are posted to the listener. open() records a Delivery per handle and returns a
 * connection whose writes are posted to the device found by handle. Device reports pass the filter
 * at once, and the rest are posted to the handler only while that delivery is still open. Every
 * posted task first checks a watch on alive_, so tasks left in the queue do nothing once the
 * backend is gone.
 */
#include "SimHidBackend.h"

namespace devsim {

namespace {

// Writes reach the device on the loop, whichever thread wrote them.
class SimConnection final : public platform::HidConnection {
 public:
  SimConnection(platform::Loop& loop, SimBench& bench, platform::HidHandle handle,
                platform::LifetimeToken::Watch benchAlive, std::function<void()> onClose)
      : loop_(loop),
        bench_(bench),
        handle_(handle),
        benchAlive_(std::move(benchAlive)),
        onClose_(std::move(onClose)) {}
  ~SimConnection() override { close(); }

  bool write(const uint8_t* report, std::size_t length) override {
    if (closed_) return false;
    // The caller's buffer is copied because the write is carried out later on the loop.
    std::vector<uint8_t> bytes(report, report + length);
    // The device is looked up by handle when the task runs, so a write to a device that was
    // unplugged meanwhile is dropped.
    loop_.post([this_bench = &bench_, alive = benchAlive_, handle = handle_, bytes] {
      if (alive.expired()) return;
      if (SimDevice* device = this_bench->byHandle(handle))
        device->command(bytes.data(), bytes.size());
    });
    return true;
  }
  void close() override {
    // exchange makes close run once, whether it is called directly, by the destructor, or both.
    if (closed_.exchange(true)) return;
    if (!benchAlive_.expired()) onClose_();
  }

 private:
  platform::Loop& loop_;
  SimBench& bench_;
  const platform::HidHandle handle_;
  platform::LifetimeToken::Watch benchAlive_;
  std::function<void()> onClose_;
  std::atomic<bool> closed_{false};
};

}  // namespace

SimHidBackend::SimHidBackend(platform::Loop& loop, SimDevice::Trace trace)
    : SimBench(
          loop, trace ? std::move(trace) : [](const std::string&) {}) {}

SimHidBackend::~SimHidBackend() {
  // Ending the token makes every watch handed out report expired, which silences queued tasks and
  // later closes.
  alive_.end();
}

bool SimHidBackend::start(Listener& listener) {
  listener_ = &listener;
  // attached() ignores devices while there is no listener, so those already plugged are reported
  // here.
  for (SimDevice* device : pluggedDevices()) attached(*device);
  return true;
}

void SimHidBackend::stop() {
  listener_ = nullptr;
}

std::shared_ptr<platform::HidConnection> SimHidBackend::open(platform::HidHandle handle,
                                                             InputHandler handler,
                                                             InputFilter filter) {
  SimDevice* device = byHandle(handle);
  // Unknown handles, and handles the script lists in refuseOpen, give no connection.
  if (!device || refuseOpen.count(handle)) return nullptr;
  auto delivery = std::make_shared<Delivery>(Delivery{std::move(handler), std::move(filter), true});
  // A second open of the same handle replaces the delivery. The first connection's close still
  // marks only its own delivery closed.
  deliveries_[handle] = delivery;
  trace_("open " + std::to_string(handle));
  return std::make_shared<SimConnection>(loop_, *this, handle, alive_.watch(),
                                         [this, handle, delivery] {
                                           // Marking the delivery closed drops input already
                                           // queued for this connection.
                                           delivery->open = false;
                                           if (SimDevice* d = byHandle(handle)) d->closed();
                                         });
}

void SimHidBackend::attached(SimDevice& device) {
  if (!listener_) return;  // start() reports every device plugged before it
  platform::LifetimeToken::Watch alive = alive_.watch();
  const platform::HidDeviceDescription description = device.settings().description;
  loop_.post([this, alive, description] {
    if (!alive.expired() && listener_) listener_->hidDeviceAttached(description);
  });
}

void SimHidBackend::removed(SimDevice& device) {
  platform::LifetimeToken::Watch alive = alive_.watch();
  const platform::HidHandle handle = device.handle();
  if (auto it = deliveries_.find(handle); it != deliveries_.end()) {
    // Marked closed before erasing, so reports posted before the removal are not delivered.
    it->second->open = false;
    deliveries_.erase(it);
  }
  loop_.post([this, alive, handle] {
    if (!alive.expired() && listener_) listener_->hidDeviceRemoved(handle);
  });
}

void SimHidBackend::input(SimDevice& device, const std::vector<uint8_t>& report) {
  auto it = deliveries_.find(device.handle());
  if (it == deliveries_.end() || report.empty()) return;
  // The simulated device runs on the program's loop, which stands in for the reading thread.
  if (it->second->filter && it->second->filter(report[0], report.data(), report.size())) return;
  // Held weakly, so reports queued before a removal or replacement are dropped once the delivery
  // is gone.
  std::weak_ptr<Delivery> delivery = it->second;
  loop_.post([delivery, report] {
    auto target = delivery.lock();
    if (target && target->open) target->handler(report[0], report.data(), report.size());
  });
}

}  // namespace devsim
