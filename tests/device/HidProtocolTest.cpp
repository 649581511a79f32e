// Command framing byte for byte, and input report dispatch by report id and message type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DeviceStatus.h"
#include "device/HidCommandFrame.h"
#include "device/HidReportDispatcher.h"

namespace {

// Copies the report from HidCommandFrame::make into a vector, so it compares element by element
// with the expectations that padded builds.
std::vector<uint8_t> framed(uint8_t channel, uint8_t type, const std::vector<uint8_t>& payload) {
  const auto report = HidCommandFrame::make(channel, type, payload);
  return {report.begin(), report.end()};
}

// Zero-fills the expected head to the 64-byte report size; resize would also cut a longer head
// down to 64.
std::vector<uint8_t> padded(std::vector<uint8_t> head) {
  head.resize(64, 0);
  return head;
}

}  // namespace

TEST(HidCommandFrame, CommandWithoutPayloadIsEightBytesThenZeros) {
  // In each expected frame the channel argument lands at byte 2 and the type at byte 5; byte 6
  // holds the payload length, zero here, so the 0xEF end marker takes byte 7.
  EXPECT_EQ(framed(0xF1, 0x05, {}), padded({0x05, 0xFF, 0xF1, 0xFE, 0xC0, 0x05, 0x00, 0xEF}));
  EXPECT_EQ(framed(0xF2, 0x03, {}), padded({0x05, 0xFF, 0xF2, 0xFE, 0xC0, 0x03, 0x00, 0xEF}));
  EXPECT_EQ(framed(0xF0, 0x0D, {}), padded({0x05, 0xFF, 0xF0, 0xFE, 0xC0, 0x0D, 0x00, 0xEF}));
}

TEST(HidCommandFrame, DpiPayloadIsBigEndianAndEndMarkerFollowsIt) {
  // 1600 is 0x0640, so the payload is {0x06, 0x40}: length 2 at byte 6, the payload at bytes 7 and
  // 8, and 0xEF at byte 9.
  const uint16_t dpi = DeviceStatus::dpiValue(std::string("1600"));
  EXPECT_EQ(framed(0xF1, 0x06, {static_cast<uint8_t>(dpi >> 8), static_cast<uint8_t>(dpi)}),
            padded({0x05, 0xFF, 0xF1, 0xFE, 0xC0, 0x06, 0x02, 0x06, 0x40, 0xEF}));
}

TEST(HidCommandFrame, SetProtocolWritesArgumentsNotReportVersion) {
  uint8_t buffer[64] = {};
  const uint8_t payload[3] = {0xAA, 0xBB, 0xCC};
  // The arguments map as follows: 0x05 to byte 0, 0xF1 to byte 2, 0xC1 to byte 4 (where make
  // writes 0xC0), 0x08 to byte 5, and 3 to byte 6 followed by the payload; 0x77 appears nowhere in
  // the expected bytes.
  HidCommandFrame::setProtocol(buffer, 0x05, 0x77, 0xC1, 0xF1, 0x08, 3, payload);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64),
            padded({0x05, 0xFF, 0xF1, 0xFE, 0xC1, 0x08, 0x03, 0xAA, 0xBB, 0xCC, 0xEF}));
}

TEST(HidCommandFrame, OverlongPayloadIsCutToFitTheReport) {
  // 100 bytes cannot fit. The 7 header bytes and the end marker leave 56 (7 + 56 + 1 = 64), so the
  // length byte reads 56, the last payload byte sits at index 62 and 0xEF at index 63.
  const auto report = framed(0xF1, 0x09, std::vector<uint8_t>(100, 0x11));
  ASSERT_EQ(report.size(), 64u);
  EXPECT_EQ(report[6], 56);
  EXPECT_EQ(report[62], 0x11);
  EXPECT_EQ(report[63], 0xEF);
}

TEST(DpiChoice, KnownTextsAndEverythingElse) {
  // Only the five listed texts map to their own value. Any other text falls back to 1200: an
  // unlisted number, an empty string, a trailing space, or no text at all.
  const std::vector<std::pair<std::optional<std::string>, uint16_t>> cases = {
      {"800", 800},   {"1200", 1200}, {"1600", 1600},  {"2400", 2400},      {"4000", 4000},
      {"3200", 1200}, {"", 1200},     {"1600 ", 1200}, {std::nullopt, 1200}};
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(DeviceStatus::dpiValue(text), value) << text.value_or("(none)");
  }
}

TEST(DeviceVersion, NibblesOfTwoBytes) {
  EXPECT_EQ(DeviceStatus::versionText(0x12, 0x05), "1.2.0.5");
  EXPECT_EQ(DeviceStatus::versionText(0x21, 0x34), "2.1.3.4");
  EXPECT_EQ(DeviceStatus::versionText(0xFF, 0x00), "15.15.0.0");
}

namespace {

// Writes one line per call, so a case compares what was dispatched as text.
class RecordingSink final : public HidReportSink {
 public:
  std::string calls;
  // Calls are joined by single spaces in call order, so an empty string means nothing was
  // dispatched.
  void add(const std::string& text) { calls += (calls.empty() ? "" : " ") + text; }
  void dealMouseKeyCode(uint8_t code, int type) override {
    add("key" + std::to_string(type) + ":" + std::to_string(code));
  }
  // The audio handlers record only the length, which shows whether the whole delivered report was
  // passed on.
  void processAudio0x1b(const uint8_t*, std::size_t length) override {
    add("sbc:" + std::to_string(length));
  }
  void processAudio0x1c(const uint8_t*, std::size_t length) override {
    add("pcm:" + std::to_string(length));
  }
  void dealMouseHeartBeat() override { add("heartbeat"); }
  void a6bConnect() override { add("connect"); }
  void dealDpi(uint16_t dpi) override { add("dpi:" + std::to_string(dpi)); }
  void dealOTAOpen_Reply(uint8_t status) override { add("otaopen:" + std::to_string(status)); }
  void dealOTAFw_Reply(uint8_t status, uint16_t next) override {
    add("otadata:" + std::to_string(status) + "," + std::to_string(next));
  }
  void dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery) override {
    add("info:" + std::to_string(b7) + "," + std::to_string(b8) + "," + std::to_string(dpi) + "," +
        std::to_string(battery));
  }
  void dealDongleInfo(uint8_t b7, uint8_t b8) override {
    add("dongle:" + std::to_string(b7) + "," + std::to_string(b8));
  }
  void dealModelReport(uint8_t type) override { add("model:" + std::to_string(type)); }
  void dealDeviceSleep() override { add("sleep"); }
};

struct ReportCase {
  const char* name;
  std::vector<uint8_t> report;  // report[0] is the report id
  std::size_t length;           // bytes delivered (the vector is padded with zeros)
  std::string expected;
};

// Builds report 5 with lead byte 0xFE at index 1, the message type at index 3 and the payload from
// index 7; all other bytes are zero.
std::vector<uint8_t> vendorFE(uint8_t type, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> r(64, 0);
  r[0] = 0x05;
  r[1] = 0xFE;
  r[3] = type;
  std::copy(payload.begin(), payload.end(), r.begin() + 7);
  return r;
}

// A lead byte other than 0xFE moves the type to index 5; index 3 holds 0x68, so reading the wrong
// offset would show up as a heartbeat.
std::vector<uint8_t> vendorAt5(uint8_t lead, uint8_t type) {
  std::vector<uint8_t> r(64, 0);
  r[0] = 0x05;
  r[1] = lead;
  r[3] = 0x68;  // a decoy: only byte 5 counts for this lead byte
  r[5] = type;
  return r;
}

}  // namespace

TEST(HidReportDispatcher, EveryReportKindAndTheIgnoredOnes) {
  // Worked values: the dpi payload 0x06, 0x40 reads big-endian as 1600; the firmware data payload
  // {0x01, 0x34, 0x12} gives status 1 and next 0x1234 = 4660; the device information payload
  // {0x21, 0x34, 0x04, 0xB0, 15} gives 33, 52, dpi 0x04B0 = 1200 and battery 15.
  const std::vector<ReportCase> cases = {
      {"standard key", {0x00, 0x00, 0x21}, 3, "key1:33"},
      {"standard report too short for its key byte", {0x00, 0x00}, 2, ""},
      {"heartbeat reply", vendorFE(0x68), 64, "heartbeat"},
      {"connect notice", vendorFE(0x69), 64, "connect"},
      {"dpi reply", vendorFE(0x96, {0x06, 0x40}), 64, "dpi:1600"},
      {"firmware open reply", vendorFE(0x98, {0x00}), 64, "otaopen:0"},
      {"firmware data reply", vendorFE(0x99, {0x01, 0x34, 0x12}), 64, "otadata:1,4660"},
      {"firmware exit reply", vendorFE(0x9A), 64, ""},
      {"device information", vendorFE(0x9C, {0x21, 0x34, 0x04, 0xB0, 15}), 64,
       "info:33,52,1200,15"},
      {"receiver information", vendorFE(0x9D, {0x10, 0x02}), 64, "dongle:16,2"},
      {"key event", vendorFE(0x9F, {0x30}), 64, "key0:48"},
      {"model A5", vendorFE(0xA5), 64, "model:165"},
      {"model B0", vendorFE(0xB0), 64, "model:176"},
      {"model B5", vendorFE(0xB5), 64, "model:181"},
      {"sleep", vendorFE(0xB4), 64, "sleep"},
      {"unknown vendor type", vendorFE(0x42), 64, ""},
      {"vendor report at 41 bytes", vendorFE(0x68), 41, "heartbeat"},
      {"vendor report at 40 bytes is ignored", vendorFE(0x68), 40, ""},
      {"other lead byte: type at offset 5", vendorAt5(0x01, 0x69), 64, "connect"},
      {"lead 0xFF: type at offset 5", vendorAt5(0xFF, 0xB4), 64, "sleep"},
      {"report 5 led by 0xAD is encoded audio", vendorAt5(0xAD, 0x00), 64, "sbc:64"},
      {"short report 5 led by 0xAD is ignored", vendorAt5(0xAD, 0x00), 40, ""},
      {"encoded audio report", std::vector<uint8_t>(64, 0x1B), 64, "sbc:64"},
      {"pcm audio report", std::vector<uint8_t>(64, 0x1C), 64, "pcm:64"},
      {"report 0x1A is ignored", std::vector<uint8_t>(64, 0x1A), 64, ""},
      {"unknown report id", std::vector<uint8_t>(64, 0x07), 64, ""},
  };
  for (const auto& c : cases) {
    // A fresh sink per case keeps one case's calls out of the next case's expectation.
    RecordingSink sink;
    // The report id goes in separately, while the data pointer still starts at the id byte;
    // c.length lets a padded vector be delivered shorter than its size.
    HidReportDispatcher::dispatch(c.report[0], c.report.data(), c.length, sink);
    EXPECT_EQ(sink.calls, c.expected) << c.name;
  }
}
