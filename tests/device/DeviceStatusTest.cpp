// Heartbeat, connection, silence, status refresh and battery warnings of one device, on virtual
// time.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "device/QvHidDevice.h"

namespace {

constexpr platform::HidHandle kHandle = 0x1234;

class DeviceStatusTest : public ::testing::Test {
 protected:
  std::unique_ptr<QvHidDevice> open(uint32_t productId = 0x8100) {
    bed.backend.start(listener);
    auto device = std::make_unique<QvHidDevice>(
        platform::HidDeviceDescription{kHandle, 0x248A, productId, 64, 64}, bed.backend,
        bed.environment(), nullptr);
    bed.loop.runUntilIdle();
    return device;
  }
  void reply(uint8_t type, const std::vector<uint8_t>& payload = {}) {
    bed.backend.input(kHandle, FakeHidBackend::vendor(type, payload));
  }
  std::vector<uint8_t> sent() { return bed.backend.commandTypes(kHandle); }
  std::size_t countSent(uint8_t type) {
    auto types = sent();
    return static_cast<std::size_t>(std::count(types.begin(), types.end(), type));
  }

  struct NoListener : platform::HidBackend::Listener {
    void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
    void hidDeviceRemoved(platform::HidHandle) override {}
  } listener;
  DeviceTestBed bed;
};

}  // namespace

TEST_F(DeviceStatusTest, OpenSendsAppStartAndHeartbeatsEverySecond) {
  auto device = open();
  EXPECT_EQ(sent(), (std::vector<uint8_t>{0x01, 0x05, 0x05}));  // one heartbeat, then the timer's
  bed.loop.advance(3000);
  EXPECT_EQ(countSent(0x05), 5u);
  EXPECT_FALSE(device->isConnect());
  EXPECT_EQ(bed.backend.writes(kHandle)[0][2], 0xF1);
}

TEST_F(DeviceStatusTest, BluetoothDeviceUsesItsChannel) {
  auto device = open(0x8266);
  EXPECT_TRUE(device->isBle());
  for (const auto& report : bed.backend.writes(kHandle)) EXPECT_EQ(report[2], 0xF2);
}

TEST_F(DeviceStatusTest, FirstHeartbeatReplyConnectsAndQueriesInformationEveryFiveSeconds) {
  auto device = open();
  bed.backend.clearWrites(kHandle);
  reply(0x68);
  EXPECT_TRUE(device->isConnect());
  EXPECT_TRUE(device->hasConnected());
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 1u);
  bed.loop.runUntilIdle();
  EXPECT_EQ(countSent(0x0C), 1u);  // the status timer's first tick is immediate
  for (int i = 0; i < 10; ++i) {   // keep it alive for 10 s
    bed.loop.advance(1000);
    reply(0x68);
  }
  EXPECT_EQ(countSent(0x0C), 3u);
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 1u);
}

TEST_F(DeviceStatusTest, ConnectNoticeConnectsWithoutNotification) {
  auto device = open();
  reply(0x69);
  EXPECT_TRUE(device->isConnect());
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 0u);
}

TEST_F(DeviceStatusTest, SilenceIsNoticedBetweenThreeAndFourSecondsAndAnswerReconnects) {
  auto device = open();
  bed.loop.advance(500);  // heartbeats went at 0 ms; the reply comes half a second later
  reply(0x68);
  const int64_t lastSign = bed.loop.nowMs();
  ASSERT_TRUE(device->isConnect());
  int64_t lostAt = -1;
  for (int step = 0; step < 100 && lostAt < 0; ++step) {
    bed.loop.advance(50);
    if (!device->isConnect()) lostAt = bed.loop.nowMs() - lastSign;
  }
  EXPECT_GT(lostAt, 3000);
  EXPECT_LE(lostAt, 4000);
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 2u);

  // No status query while disconnected; a later reply connects again and notifies.
  bed.backend.clearWrites(kHandle);
  bed.loop.advance(6000);
  EXPECT_EQ(countSent(0x0C), 0u);
  reply(0x68);
  EXPECT_TRUE(device->isConnect());
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 3u);
}

// A connected device's heartbeat answers are taken on the thread that reads the device (the fake
// calls the filter where a real backend's reader would) and never wake the main loop; the first
// answer and one after silence still reach it, which owns the connection state.
TEST_F(DeviceStatusTest, SteadyHeartbeatAnswersStayOffTheMainLoop) {
  auto device = open();
  const auto& fake = *bed.backend.opened.at(kHandle);
  reply(0x68);  // the first connects, on the main loop
  ASSERT_TRUE(device->isConnect());
  EXPECT_EQ(fake.filtered, 0);
  for (int i = 0; i < 10; ++i) {
    bed.loop.advance(1000);
    reply(0x68);
  }
  EXPECT_EQ(fake.filtered, 10);
  EXPECT_TRUE(device->isConnect()) << "answers taken off the main loop must keep it connected";
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 1u);

  bed.loop.advance(5000);  // silence
  ASSERT_FALSE(device->isConnect());
  reply(0x68);  // after silence: to the main loop, which connects again
  EXPECT_EQ(fake.filtered, 10);
  EXPECT_TRUE(device->isConnect());
  EXPECT_EQ(bed.count(bed.notes, "device_num_change"), 3u);
  bed.loop.advance(1000);
  reply(0x68);
  EXPECT_EQ(fake.filtered, 11);
}

TEST_F(DeviceStatusTest, DeviceInformationSetsVersionDpiAndBattery) {
  auto device = open();
  reply(0x68);
  reply(0x9C, {0x21, 0x34, 0x06, 0x40, 55});
  EXPECT_EQ(device->version(), "2.1.3.4");
  EXPECT_EQ(device->dpi(), 1600);
  EXPECT_EQ(device->battery(), "55");
  reply(0x96, {0x09, 0x60});
  EXPECT_EQ(device->dpi(), 2400);
  reply(0x9D, {0x12, 0x05});
  EXPECT_EQ(device->dongleVersion(), "1.2.0.5");
}

TEST_F(DeviceStatusTest, LowBatteryWarnings) {
  struct Case {
    std::vector<uint8_t> readings;
    std::optional<std::string> hintSwitch;
    std::size_t warnings;
  };
  const std::vector<Case> cases = {
      {{15, 15, 8, 8}, std::nullopt, 2}, {{8, 15}, std::nullopt, 2}, {{8, 8, 5}, "1", 1},
      {{50, 20, 19}, std::nullopt, 1},   {{15, 15, 8, 8}, "0", 0},   {{8, 15}, "off", 2},
  };
  for (const auto& c : cases) {
    bed.config.setConfig("battery_hint_switch", c.hintSwitch);
    bed.notes.clear();
    auto device = open();
    reply(0x69);
    for (uint8_t b : c.readings) reply(0x9C, {0x10, 0x00, 0x04, 0xB0, b});
    EXPECT_EQ(bed.count(bed.notes, "battery_low"), c.warnings) << int(c.readings[0]);
    if (c.warnings == 0) {
      EXPECT_EQ(device->battery(), std::to_string(c.readings.back()));
    }
  }
}

TEST_F(DeviceStatusTest, WarningsRepeatAfterSilenceAndReconnection) {
  auto device = open();
  reply(0x68);
  reply(0x9C, {0x10, 0x00, 0x04, 0xB0, 15});
  bed.loop.advance(5000);  // silent: hints cleared
  ASSERT_FALSE(device->isConnect());
  reply(0x68);
  reply(0x9C, {0x10, 0x00, 0x04, 0xB0, 15});
  EXPECT_EQ(bed.count(bed.notes, "battery_low"), 2u);
}

TEST_F(DeviceStatusTest, SendDpiWritesTheChosenValue) {
  auto device = open();
  bed.backend.clearWrites(kHandle);
  device->sendDpi(std::string("3200"));
  device->sendDpi(std::string("800"));
  const auto writes = bed.backend.writes(kHandle);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(std::vector<uint8_t>(writes[0].begin() + 5, writes[0].begin() + 10),
            (std::vector<uint8_t>{0x06, 0x02, 0x04, 0xB0, 0xEF}));
  EXPECT_EQ(std::vector<uint8_t>(writes[1].begin() + 5, writes[1].begin() + 10),
            (std::vector<uint8_t>{0x06, 0x02, 0x03, 0x20, 0xEF}));
}

TEST_F(DeviceStatusTest, DongleQueryGoesToTheReceiverChannel) {
  auto device = open();
  bed.backend.clearWrites(kHandle);
  device->status()->queryDongleInfo();
  const auto writes = bed.backend.writes(kHandle);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][2], 0xF0);
  EXPECT_EQ(writes[0][5], 0x0D);
}

TEST_F(DeviceStatusTest, SilenceMidPressFreesTheKeyForTheNextPress) {
  struct Case {
    KeyGestures::Key key;
    uint8_t down, up;
    int64_t function;  // what a press starts
  };
  const std::vector<Case> cases = {{KeyGestures::Key::left, 0x30, 0x39, 0},
                                   {KeyGestures::Key::right, 0x31, 0x40, 1},
                                   {KeyGestures::Key::nav, 0x33, 0x42, 2}};
  for (const auto& c : cases) {
    bed.notes.clear();
    auto device = open();
    reply(0x68);  // heartbeats are checked every second from here on
    bed.loop.advance(3600);
    reply(0x9F, {c.down});  // held when the device falls silent; its release never comes
    ASSERT_EQ(device->slot().ASRTYPE, c.function) << int(c.down);
    bed.loop.advance(600);  // silence noticed at 4 s, before the press's hold decision
    ASSERT_FALSE(device->isConnect());
    EXPECT_EQ(device->slot().ASRTYPE, 16) << int(c.down);
    EXPECT_FALSE(device->gestures().state(c.key).DOWN) << int(c.down);
    bed.loop.advance(1000);
    EXPECT_EQ(bed.count(bed.notes, "ai_open_windows"), 0u) << int(c.down);

    reply(0x68);  // back again: the next press starts the function
    ASSERT_TRUE(device->isConnect());
    reply(0x9F, {c.down});
    EXPECT_EQ(device->slot().ASRTYPE, c.function) << int(c.down);
    reply(0x9F, {c.up});
    EXPECT_EQ(device->slot().ASRTYPE, 16) << int(c.down);
    bed.loop.advance(1000);
  }
}
