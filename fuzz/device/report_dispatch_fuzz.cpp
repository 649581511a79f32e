// Input report dispatch: any report id, any bytes, any length. The sink reads every byte it is
// handed, so a wrong length or a read past the report trips AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/HidReportDispatcher.h"

namespace {

class TouchingSink final : public HidReportSink {
 public:
  unsigned sum = 0;
  void touch(const uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
  }
  void dealMouseKeyCode(uint8_t code, int type) override {
    sum += code + static_cast<unsigned>(type);
  }
  void processAudio0x1b(const uint8_t* report, std::size_t length) override {
    touch(report, length);
  }
  void processAudio0x1c(const uint8_t* report, std::size_t length) override {
    touch(report, length);
  }
  void dealDpi(uint16_t dpi) override { sum += dpi; }
  void dealOTAFw_Reply(uint8_t status, uint16_t next) override { sum += status + next; }
  void dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery) override {
    sum += b7 + b8 + dpi + battery;
  }
  void dealDongleInfo(uint8_t b7, uint8_t b8) override { sum += b7 + b8; }
  void dealModelReport(uint8_t type) override { sum += type; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: the report id the platform announces; the rest: the report, copied into a buffer
  // of exactly its length.
  const uint8_t reportId = data[0];
  const std::size_t length = size - 1;
  auto report = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  for (std::size_t i = 0; i < length; ++i) report[i] = data[1 + i];
  TouchingSink sink;
  HidReportDispatcher::dispatch(reportId, report.get(), length, sink);
  return static_cast<int>(sink.sum & 0);
}
