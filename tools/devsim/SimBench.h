#pragma once

#include <map>
#include <memory>
#include <vector>

#include "SimDevice.h"

namespace devsim {

// The simulated devices, numbered from 1, and which of them are plugged in. A transport (in
// process or over a socket) derives from it and carries the devices' reports to the program.
class SimBench {
 public:
  SimBench(platform::Loop& loop, SimDevice::Trace trace);
  virtual ~SimBench() = default;
  SimBench(const SimBench&) = delete;
  SimBench& operator=(const SimBench&) = delete;

  // Device `index`, created unplugged with default settings on first use.
  SimDevice& device(int index);
  SimDevice* byHandle(platform::HidHandle handle);
  // Settings for a device not created yet (its handle is chosen by the bench).
  void configure(int index, const SimDeviceSettings& settings);

  void plug(int index);
  void unplug(int index);
  bool isPlugged(int index) const;
  std::vector<SimDevice*> pluggedDevices();

  static platform::HidHandle handleFor(int index) {
    return 0x7E5500 + static_cast<uint64_t>(index);
  }

 protected:
  virtual void attached(SimDevice& device) = 0;
  virtual void removed(SimDevice& device) = 0;
  virtual void input(SimDevice& device, const std::vector<uint8_t>& report) = 0;

  platform::Loop& loop_;
  SimDevice::Trace trace_;

 private:
  std::map<int, SimDeviceSettings> pending_;
  std::map<int, std::unique_ptr<SimDevice>> devices_;
  std::map<int, bool> plugged_;
};

}  // namespace devsim
