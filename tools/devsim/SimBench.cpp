/*
 * Owns the simulated devices by index, creating them on first use, and tracks which are plugged.
 * plug and unplug notify the derived transport through attached and removed, and each device's
 * reports reach input only while it is plugged.
 */
#include "SimBench.h"

namespace devsim {

SimBench::SimBench(platform::Loop& loop, SimDevice::Trace trace)
    : loop_(loop), trace_(std::move(trace)) {}

void SimBench::configure(int index, const SimDeviceSettings& settings) {
  pending_[index] = settings;
}

SimDevice& SimBench::device(int index) {
  auto it = devices_.find(index);
  if (it != devices_.end()) return *it->second;
  // Pending settings apply only at creation; configure after that leaves the device unchanged.
  SimDeviceSettings settings = pending_.count(index) ? pending_[index] : SimDeviceSettings{};
  settings.description.handle = handleFor(index);
  auto created = std::make_unique<SimDevice>(
      loop_, settings,
      [this, index](const std::vector<uint8_t>& report) {
        // Reports from an unplugged device are dropped here.
        if (isPlugged(index)) input(*devices_[index], report);
      },
      trace_);
  return *devices_.emplace(index, std::move(created)).first->second;
}

SimDevice* SimBench::byHandle(platform::HidHandle handle) {
  for (auto& [index, device] : devices_) {
    if (device->handle() == handle) return device.get();
  }
  return nullptr;
}

void SimBench::plug(int index) {
  SimDevice& d = device(index);
  // Plugging an already plugged device does nothing, so attached is not repeated.
  if (isPlugged(index)) return;
  plugged_[index] = true;
  trace_("plug " + std::to_string(index));
  attached(d);
}

void SimBench::unplug(int index) {
  if (!isPlugged(index)) return;
  plugged_[index] = false;
  SimDevice& d = device(index);
  // Streaming stops before the transport hears of the removal.
  d.closed();
  trace_("unplug " + std::to_string(index));
  removed(d);
}

bool SimBench::isPlugged(int index) const {
  auto it = plugged_.find(index);
  return it != plugged_.end() && it->second;
}

std::vector<SimDevice*> SimBench::pluggedDevices() {
  std::vector<SimDevice*> list;
  for (auto& [index, device] : devices_) {
    if (isPlugged(index)) list.push_back(device.get());
  }
  return list;
}

}  // namespace devsim
