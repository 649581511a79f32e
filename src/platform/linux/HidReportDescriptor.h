#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The largest input, output and feature reports a HID report descriptor declares: report size ×
// report count summed per report id and report kind, in whole bytes, plus the report-id byte when
// the device numbers its reports.
struct HidReportSizes {
  uint32_t maxInputReportSize = 0;
  uint32_t maxOutputReportSize = 0;
  uint32_t maxFeatureReportSize = 0;
  bool numbered = false;  // the descriptor declares report ids
  bool complete = true;   // false when the descriptor ended inside an item
};

class HidReportDescriptor {
 public:
  static HidReportSizes parse(const uint8_t* data, std::size_t length);
};

}  // namespace platform
