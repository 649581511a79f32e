#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Watches udev for hidraw nodes: lists the ones present at start, then reports add and remove
// events from a thread of its own that sleeps on the monitor's descriptor.
class UdevHidrawMonitor {
 public:
  struct Event {
    bool add = true;
    std::string syspath;
    std::string devnode;
    std::string hidDeviceDir;  // sysfs folder of the parent HID device
  };
  using Sink = std::function<void(const Event&)>;

  UdevHidrawMonitor() = default;
  ~UdevHidrawMonitor();
  UdevHidrawMonitor(const UdevHidrawMonitor&) = delete;
  UdevHidrawMonitor& operator=(const UdevHidrawMonitor&) = delete;

  // Fills `present` and starts the watch; sink runs on the watch thread. False when udev is not
  // usable.
  bool start(Sink sink, std::vector<Event>& present);
  void stop();

 private:
  void run();

  void* udev_ = nullptr;     // struct udev*
  void* monitor_ = nullptr;  // struct udev_monitor*
  int wakeFd_ = -1;
  Sink sink_;
  std::thread thread_;
};

}  // namespace platform
