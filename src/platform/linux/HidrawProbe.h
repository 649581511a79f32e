#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/HidReportDescriptor.h"

namespace platform {

// What sysfs tells about the HID device behind a hidraw node: its ids from "uevent" (HID_ID) and
// its report sizes from "report_descriptor".
struct HidrawInfo {
  uint32_t vendorId = 0;
  uint32_t productId = 0;
  HidReportSizes sizes;
};

class HidrawProbe {
 public:
  // hidDeviceDir: the sysfs folder of the parent HID device. None when it cannot be read.
  static std::optional<HidrawInfo> read(const std::string& hidDeviceDir);
  // "0003:0000248A:00008100" -> vendor and product.
  static bool parseHidId(const std::string& text, uint32_t& vendorId, uint32_t& productId);
};

}  // namespace platform
