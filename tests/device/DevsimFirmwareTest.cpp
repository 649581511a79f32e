// The firmware update of the device controller against the in-process simulator, on virtual
// time: the simulator checks every packet's order and CRC, and takes the new version.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "FakeHttpClient.h"
#include "ScriptRunner.h"
#include "SimFirmware.h"
#include "SimHidBackend.h"
#include "device/QvHidDeviceManager.h"
#include "platform/NetworkInfo.h"

namespace {

// Reports the network as always reachable and gives no MAC address, so the update is not turned
// away for lack of a network.
struct UpNetwork final : platform::NetworkInfo {
  bool isReachable() const override { return true; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
};

// Members are built in declaration order, so bed, the network services and http exist before the
// constructor hands them to sim, manager and runner.
class DevsimFirmwareTest : public ::testing::Test {
 protected:
  // Each simulator trace line is appended to trace, which traced() searches.
  DevsimFirmwareTest()
      : sim(bed.loop, [this](const std::string& line) { trace.push_back(line); }),
        manager(sim, environment()),
        runner(bed.loop, sim) {
    // Records the text of every device_update_message notification in order; the returned token is
    // kept in messages_.
    messages_ =
        bed.center.addObserver("device_update_message", [this](const core::Notification& n) {
          if (const auto* text = n.objectAs<std::string>()) messages.push_back(*text);
        });
  }
  // Starts from the bed's environment, then sends HTTP through the fake client and points the
  // firmware service at firmware.test, so each download appears in http.exchanges.
  DeviceEnvironment environment() {
    DeviceEnvironment env = bed.environment();
    env.http = &http;
    env.firmwareService = {"http", "firmware.test", {}};
    return env;
  }
  // A parse failure fails the test with the parser's error and returns from this helper only;
  // otherwise the steps are queued on runner, which plays them on bed.loop's virtual time.
  void run(const std::string& script) {
    std::string error;
    auto steps = devsim::DevsimScript::parse(script, error);
    ASSERT_TRUE(steps) << error;
    runner.add(*steps);
  }
  // The model step is run to idle before init so the device reports that model when plugged; 3 s
  // of virtual time lets the manager find, open and describe it.
  QvHidDevice& connected(const std::string& model) {
    run("model " + model);
    bed.loop.runUntilIdle();
    manager.init();
    sim.plug(1);
    bed.loop.advance(3000);
    EXPECT_EQ(manager.devices().size(), 1u);
    return *manager.devices().front();
  }
  // Starts the update and serves the image to the download.
  void update(QvHidDevice& device, const std::vector<uint8_t>& image) {
    DeviceInfo info;
    info.type = 1;
    // D_ID is the controller's idAdr, so deviceUpdate reaches this device.
    info.D_ID = device.idAdr();
    info.installName = "image.bin";
    manager.deviceUpdate(info);
    // The answer goes to the newest exchange, because exchanges from earlier loop cases stay in
    // http.exchanges.
    ASSERT_FALSE(http.exchanges.empty());
    http.answer(http.exchanges.size() - 1, 200, std::string(image.begin(), image.end()));
    bed.loop.runUntilIdle();
  }
  // Matches substrings, so "firmware error" finds any error line.
  bool traced(const std::string& text) const {
    for (const auto& line : trace) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  DeviceTestBed bed;
  UpNetwork network;
  core::ScopedCoreServices withNetwork{{&bed.loop.clock(), &bed.loop, &bed.center, &network}};
  testsupport::FakeHttpClient http;
  std::vector<std::string> trace;
  devsim::SimHidBackend sim;
  QvHidDeviceManager manager;
  devsim::ScriptRunner runner;
  std::vector<std::string> messages;

 private:
  core::NotificationCenter::Token messages_;
};

}  // namespace

// At 16 bytes a block, 1000 bytes is 62.5 blocks (a partial last block), 1008 is exactly 63
// blocks, 24 is 1.5 blocks and 17 is one block plus one byte.
TEST_F(DevsimFirmwareTest, BothPacketFormsWriteTheImageAndTheDeviceReportsTheNewVersion) {
  struct Case {
    const char* model;
    std::size_t bytes;
  };
  // A-form models (two blocks and CRCs) and B-form models, with and without a half block.
  const Case cases[] = {{"a5", 1000}, {"kp5pro", 1008}, {"c5pro", 24}, {"c4", 1000}, {"c5", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    QvHidDevice& device = connected(c.model);
    ASSERT_EQ(device.version(), "1.2.0.5");
    update(device, devsim::SimFirmware::makeImage(0x12, 0x10, c.bytes));
    // "2" is sent when the update starts and "0" when it ends in success.
    EXPECT_EQ(messages, (std::vector<std::string>{"2", "0"}));
    EXPECT_FALSE(traced("firmware error")) << trace.back();
    EXPECT_TRUE(traced("firmware complete, version 1.2.1.0"));
    bed.loop.advance(5000);  // the next status report
    EXPECT_EQ(device.version(), "1.2.1.0");
    manager.disConnect();
    bed.loop.runUntilIdle();
    run("unplug; version 1.2.0.5");
    bed.loop.runUntilIdle();
    messages.clear();
    trace.clear();
  }
}

// Flips one bit at byte 300 of a 500-byte image.
TEST_F(DevsimFirmwareTest, SimulatorRefusesACorruptImage) {
  QvHidDevice& device = connected("a5");
  auto image = devsim::SimFirmware::makeImage(0x12, 0x10, 500);
  image[300] ^= 0x01;  // the packets' CRCs are right, the image's checksum is not
  update(device, image);
  EXPECT_TRUE(traced("firmware error image checksum"));
  // The failure reaches messages as "1" within 2 s of virtual time.
  bed.loop.advance(2000);
  EXPECT_EQ(messages, (std::vector<std::string>{"2", "1"}));
  bed.loop.advance(5000);
  EXPECT_EQ(device.version(), "1.2.0.5");
}

TEST_F(DevsimFirmwareTest, StallAndFailureVerbsEndInTheFailureWithinTheGuard) {
  // Each knob makes the update fail. Nothing but "2" arrives by 1900 ms, and "1" arrives by 2100
  // ms, so the guard ends the update near 2 s.
  for (const char* knob : {"firmware stall 3", "firmware fail 2"}) {
    SCOPED_TRACE(knob);
    QvHidDevice& device = connected("a5");
    run(knob);
    bed.loop.runUntilIdle();
    update(device, devsim::SimFirmware::makeImage(0x12, 0x10, 1000));
    bed.loop.advance(1900);
    EXPECT_EQ(messages, (std::vector<std::string>{"2"}));
    bed.loop.advance(200);
    EXPECT_EQ(messages, (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(bed.config.text("update_device_id"), "");
    manager.disConnect();
    // Unplugging and setting "firmware ok" clear the knob, so the next knob starts from a working
    // simulator.
    run("unplug; firmware ok");
    bed.loop.runUntilIdle();
    messages.clear();
  }
}

// Seven steps come out. The parser rejects a zero fail count, a missing count, an unknown verb, an
// unknown model and a trailing word.
TEST(DevsimFirmwareScript, FirmwareAndModelVerbs) {
  std::string error;
  auto steps = devsim::DevsimScript::parse(
      "firmware stall 4; firmware fail 2; firmware ok; model kp1; model kp5pro; model c5; "
      "model c5pro",
      error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 7u);
  using Op = devsim::ScriptStep::Op;
  EXPECT_EQ((*steps)[0].op, Op::firmwareStall);
  EXPECT_EQ((*steps)[0].value, 4);
  EXPECT_EQ((*steps)[1].op, Op::firmwareFail);
  EXPECT_EQ((*steps)[1].value, 2);
  EXPECT_EQ((*steps)[2].op, Op::firmwareOk);
  const int64_t models[] = {0xC1, 0xC2, 0xC3, 0xC4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*steps)[3 + i].value, models[i]);
  for (const char* bad :
       {"firmware fail 0", "firmware stall", "firmware sing", "model c6", "firmware ok now"}) {
    EXPECT_FALSE(devsim::DevsimScript::parse(bad, error)) << bad;
  }
}

TEST(DevsimFirmwareImage, HeaderCarriesVersionLengthAndChecksum) {
  const auto image = devsim::SimFirmware::makeImage(0x12, 0x10, 100);
  ASSERT_EQ(image.size(), 100u);
  // The image starts with the "QVFW" tag, followed by the four version parts at bytes 4 to 7.
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "QVFW");
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 4, image.begin() + 8),
            (std::vector<uint8_t>{1, 2, 1, 0}));
  EXPECT_EQ(image[8], 100);
  EXPECT_EQ(devsim::SimFirmware::makeImage(0x12, 0x10, 100), image);  // deterministic
}
