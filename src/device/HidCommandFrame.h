#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The 64-byte command report written to a device:
// report id, lead 0xFF, channel, marker 0xFE, channel type, message type, length N, N payload
// bytes, end 0xEF, zeros up to 64 bytes.
class HidCommandFrame {
 public:
  static constexpr std::size_t kSize = 64;
  static constexpr std::size_t kMaxPayload = kSize - 8;
  static constexpr uint8_t kReportId = 0x05;
  static constexpr uint8_t kChannelType = 0xC0;
  static constexpr uint8_t kWired = 0xF1;
  static constexpr uint8_t kBluetooth = 0xF2;
  static constexpr uint8_t kReceiver = 0xF0;

  using Report = std::array<uint8_t, kSize>;

  // Fills a zero-filled 64-byte buffer. reportVersion is accepted and not written. A payload longer
  // than the report can carry is cut to kMaxPayload bytes.
  static void setProtocol(uint8_t* buffer, uint8_t reportID, uint8_t reportVersion,
                          uint8_t channelType, uint8_t channelDevice, uint8_t dataType,
                          uint8_t dataLen, const uint8_t* data);

  // A whole command report for a channel.
  static Report make(uint8_t channel, uint8_t type, const std::vector<uint8_t>& payload = {});
};
