#pragma once

#include <map>
#include <set>

#include "SimBench.h"
#include "platform/HidBackend.h"
#include "platform/LifetimeToken.h"

namespace devsim {

// The simulator in process: a HID backend whose devices are SimDevices on the program's loop.
class SimHidBackend final : public platform::HidBackend, public SimBench {
 public:
  explicit SimHidBackend(platform::Loop& loop, SimDevice::Trace trace = {});
  ~SimHidBackend() override;

  bool start(Listener& listener) override;
  void stop() override;
  using HidBackend::open;
  std::shared_ptr<platform::HidConnection> open(platform::HidHandle handle, InputHandler handler,
                                                InputFilter filter) override;

  // Handles whose open fails, as without access rights.
  std::set<platform::HidHandle> refuseOpen;

 private:
  struct Delivery {
    InputHandler handler;
    InputFilter filter;
    bool open = true;
  };
  void attached(SimDevice& device) override;
  void removed(SimDevice& device) override;
  void input(SimDevice& device, const std::vector<uint8_t>& report) override;

  Listener* listener_ = nullptr;
  std::map<platform::HidHandle, std::shared_ptr<Delivery>> deliveries_;
  platform::LifetimeToken alive_;
};

}  // namespace devsim
