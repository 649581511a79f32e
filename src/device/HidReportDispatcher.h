#pragma once

#include <cstddef>
#include <cstdint>

#include "device/HidReportSink.h"

// Routes one input report to the sink by report id and, for vendor reports, by message type.
// Reads nothing past the report's length; unknown and short reports are dropped silently.
class HidReportDispatcher {
 public:
  static constexpr std::size_t kMinVendorLength = 41;

  static void dispatch(uint8_t reportId, const uint8_t* report, std::size_t length,
                       HidReportSink& sink);
  // Whether dispatch would hand this report to dealMouseHeartBeat.
  static bool isHeartbeatAnswer(uint8_t reportId, const uint8_t* report, std::size_t length);

 private:
  static void dispatchVendor(const uint8_t* report, std::size_t length, HidReportSink& sink);
};
