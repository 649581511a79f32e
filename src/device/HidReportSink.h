#pragma once

#include <cstddef>
#include <cstdint>

// What the input report dispatcher finds in a report. Every operation has an empty default, so a
// receiver overrides only what it handles.
class HidReportSink {
 public:
  virtual ~HidReportSink() = default;

  // Key events: type 0 from vendor report 0x9F (key code), type 1 from the standard report 0x00
  // (its key event byte).
  virtual void dealMouseKeyCode(uint8_t /*code*/, int /*type*/) {}
  // Encoded audio (report 0x1B or report 0x05 led by 0xAD) and PCM audio (report 0x1C): the whole
  // report as delivered.
  virtual void processAudio0x1b(const uint8_t* /*report*/, std::size_t /*length*/) {}
  virtual void processAudio0x1c(const uint8_t* /*report*/, std::size_t /*length*/) {}

  virtual void dealMouseHeartBeat() {}
  virtual void a6bConnect() {}
  virtual void dealDpi(uint16_t /*dpi*/) {}
  virtual void dealOTAOpen_Reply(uint8_t /*status*/) {}
  virtual void dealOTAFw_Reply(uint8_t /*status*/, uint16_t /*nextIndex*/) {}
  // Device information: version bytes, DPI and battery percent.
  virtual void dealMouseInfo(uint8_t /*b7*/, uint8_t /*b8*/, uint16_t /*dpi*/,
                             uint8_t /*battery*/) {}
  virtual void dealDongleInfo(uint8_t /*b7*/, uint8_t /*b8*/) {}
  // Model reports 0xA5, 0xB0, 0xB5 and 0xC1 to 0xC4 (DeviceModels::extendedModelReport).
  virtual void dealModelReport(uint8_t /*type*/) {}
  virtual void dealDeviceSleep() {}
};
