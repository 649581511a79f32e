/*
 * Decodes input reports by report id and, for vendor report 0x05, by a message type byte whose
 * position depends on the framing: offset 3 when byte 1 is 0xFE, otherwise offset 5. A 0x05 report
 * led by 0xAD carries audio instead. isHeartbeatAnswer repeats these checks so a report can be
 * recognised as a heartbeat without dispatching it.
 */
#include "device/HidReportDispatcher.h"

namespace {

// DPI fields are read big-endian and the OTA next index little-endian: bytes 0x03 0x20 give 800
// here and 8195 in littleEndian16.
uint16_t bigEndian16(const uint8_t* at) {
  return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

uint16_t littleEndian16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

void HidReportDispatcher::dispatch(uint8_t reportId, const uint8_t* report, std::size_t length,
                                   HidReportSink& sink) {
  if (report == nullptr) return;
  switch (reportId) {
    case 0x00:
      // The standard report passes its byte 2 to the key handler as type 1, only when the report
      // has at least 3 bytes.
      if (length > 2) sink.dealMouseKeyCode(report[2], 1);
      break;
    case 0x05:
      // Audio led by 0xAD must also meet the vendor minimum length; a shorter 0x05 report is
      // dropped before any byte past byte 0 of the buffer is read.
      if (length < kMinVendorLength) return;
      if (report[1] == 0xAD) {
        sink.processAudio0x1b(report, length);
      } else {
        dispatchVendor(report, length, sink);
      }
      break;
    case 0x1B:
      sink.processAudio0x1b(report, length);
      break;
    case 0x1C:
      sink.processAudio0x1c(report, length);
      break;
    default:  // 0x1A and everything unknown
      break;
  }
}

bool HidReportDispatcher::isHeartbeatAnswer(uint8_t reportId, const uint8_t* report,
                                            std::size_t length) {
  if (report == nullptr || reportId != 0x05 || length < kMinVendorLength || report[1] == 0xAD)
    return false;
  return (report[1] == 0xFE ? report[3] : report[5]) == 0x68;
}

// Callers guarantee length >= kMinVendorLength, so every fixed offset below (at most 11) is inside.
void HidReportDispatcher::dispatchVendor(const uint8_t* report, std::size_t /*length*/,
                                         HidReportSink& sink) {
  const uint8_t type = report[1] == 0xFE ? report[3] : report[5];
  switch (type) {
    case 0x68:
      sink.dealMouseHeartBeat();
      break;
    case 0x69:
      sink.a6bConnect();
      break;
    case 0x96:
      sink.dealDpi(bigEndian16(report + 7));
      break;
    case 0x98:
      sink.dealOTAOpen_Reply(report[7]);
      break;
    case 0x99:
      sink.dealOTAFw_Reply(report[7], littleEndian16(report + 8));
      break;
    case 0x9C:
      sink.dealMouseInfo(report[7], report[8], bigEndian16(report + 9), report[11]);
      break;
    case 0x9D:
      sink.dealDongleInfo(report[7], report[8]);
      break;
    case 0x9F:
      sink.dealMouseKeyCode(report[7], 0);
      break;
    case 0xA5:
    case 0xB0:
    case 0xB5:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC4:
      // Seven model message types share one handler, which receives the type byte to tell them
      // apart.
      sink.dealModelReport(type);
      break;
    case 0xB4:
      sink.dealDeviceSleep();
      break;
    default:  // 0x9A firmware exit reply and unknown types
      break;
  }
}
