/*
 * Lays out the fixed command report: six header bytes, a length byte capped at kMaxPayload (56),
 * the payload and a 0xEF end byte, with the rest left as the caller zeroed it, as make does with
 * its value-initialised array.
 */
#include "device/HidCommandFrame.h"

#include <algorithm>

void HidCommandFrame::setProtocol(uint8_t* buffer, uint8_t reportID, uint8_t /*reportVersion*/,
                                  uint8_t channelType, uint8_t channelDevice, uint8_t dataType,
                                  uint8_t dataLen, const uint8_t* data) {
  const auto length = static_cast<uint8_t>(std::min<std::size_t>(dataLen, kMaxPayload));
  buffer[0] = reportID;
  buffer[1] = 0xFF;
  buffer[2] = channelDevice;
  buffer[3] = 0xFE;
  buffer[4] = channelType;
  buffer[5] = dataType;
  buffer[6] = length;
  if (length > 0 && data != nullptr) std::copy_n(data, length, buffer + 7);
  // With the cap, the end byte lands at most at index 63 (7 + 56), the last byte of a 64-byte
  // report.
  buffer[7 + length] = 0xEF;
}

HidCommandFrame::Report HidCommandFrame::make(uint8_t channel, uint8_t type,
                                              const std::vector<uint8_t>& payload) {
  Report report{};
  const auto length = static_cast<uint8_t>(std::min(payload.size(), kMaxPayload));
  setProtocol(report.data(), kReportId, 1, kChannelType, channel, type, length, payload.data());
  return report;
}
