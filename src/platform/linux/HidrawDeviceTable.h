#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/HidBackend.h"

namespace platform {

// The hidraw nodes known to the Linux backend, keyed by their sysfs path: turns udev's add and
// remove events into attach and removal events with stable handles. Main loop only.
class HidrawDeviceTable {
 public:
  struct Entry {
    HidDeviceDescription description;
    std::string devnode;  // /dev/hidrawN
    bool numbered = false;
  };

  // A node appeared; none when it is already known or its HID parent cannot be described.
  std::optional<HidDeviceDescription> added(const std::string& syspath, const std::string& devnode,
                                            const std::string& hidDeviceDir);
  // A node went away; none when it was not known.
  std::optional<HidHandle> removed(const std::string& syspath);
  const Entry* find(HidHandle handle) const;

 private:
  std::map<std::string, Entry> bySyspath_;
  HidHandle next_ = 1;
};

}  // namespace platform
