// The recording slot across devices, the options captured at start and the commands sent.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "device/QvHidDevice.h"

namespace {

// Records what the voice session side was asked to do.
class TraceHooks final : public VoiceSessionHooks {
 public:
  // Unlike the hotkey test's hooks, these entries carry no time.
  explicit TraceHooks(std::vector<std::string>& trace) : trace_(trace) {}
  void dictationDisconnect() override { trace_.push_back("disconnect"); }
  void dictationConnect(int64_t type, int64_t mode) override {
    trace_.push_back("connect:" + std::to_string(type) + "," + std::to_string(mode));
  }
  void startMicrophone() override { trace_.push_back("mic start"); }
  void stopMicrophone() override { trace_.push_back("mic stop"); }
  void stopWave() override { trace_.push_back("stopWave"); }

 private:
  std::vector<std::string>& trace_;
};

class RecordingSlotTest : public ::testing::Test {
 protected:
  // Starts the backend with a listener that ignores attach and removal, so the device is built
  // directly rather than by a manager.
  std::unique_ptr<QvHidDevice> connected(platform::HidHandle handle) {
    bed.backend.start(listener);
    DeviceEnvironment env = bed.environment();
    env.makeVoiceHooks = [this](QvHidDevice&) { return std::make_unique<TraceHooks>(trace); };
    auto device = std::make_unique<QvHidDevice>(
        platform::HidDeviceDescription{handle, 0x248A, 0x8100, 64, 64}, bed.backend, env, nullptr);
    // Feeds one vendor report and runs the loop. The writes and trace are then cleared, so each
    // test sees only its own commands and calls.
    bed.backend.input(handle, FakeHidBackend::vendor(0x69));
    bed.loop.runUntilIdle();
    bed.backend.clearWrites(handle);
    trace.clear();
    return device;
  }
  std::string recordId() { return bed.config.getConfig("record_id").value_or("(absent)"); }

  struct NoListener : platform::HidBackend::Listener {
    void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
    void hidDeviceRemoved(platform::HidHandle) override {}
  } listener;
  DeviceTestBed bed;
  std::vector<std::string> trace;
};

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST_F(RecordingSlotTest, TwoDevicesContendForTheSlot) {
  auto a = connected(11);
  auto b = connected(22);
  a->asr();
  // The slot holds the handle of the device that took it, here 11.
  EXPECT_EQ(recordId(), "11");
  EXPECT_EQ(bed.backend.commandTypes(11), (Bytes{0x04, 0x03}));  // stop of nothing, then start

  // Each of b's four calls is refused while a holds the slot. The three starts each log once, and
  // no command reaches handle 22.
  b->asr();
  b->tra();
  b->ai();
  b->stop();
  bed.loop.runUntilIdle();
  EXPECT_EQ(recordId(), "11");
  EXPECT_EQ(a->slot().ASRTYPE, 0);
  EXPECT_EQ(b->slot().ASRTYPE, 16);
  EXPECT_TRUE(bed.backend.commandTypes(22).empty());
  EXPECT_EQ(bed.count(bed.logs, "其它HID设备正在使用，无法开启语音识别"), 1u);
  EXPECT_EQ(bed.count(bed.logs, "其它HID设备正在使用，无法开启翻译功能"), 1u);
  EXPECT_EQ(bed.count(bed.logs, "其它HID设备正在使用，无法使用ai语音功能"), 1u);

  // Stopping frees the slot to "0" and sets ASRTYPE to 16. b's control then takes the slot, with
  // ASRTYPE 3.
  a->stop();
  EXPECT_EQ(recordId(), "0");
  EXPECT_EQ(a->slot().ASRTYPE, 16);
  b->control();
  EXPECT_EQ(recordId(), "22");
  EXPECT_EQ(b->slot().ASRTYPE, 3);
}

TEST_F(RecordingSlotTest, LeftKeyThroughReportsStartsAndStopsRecording) {
  auto device = connected(7);
  // This report starts recording: the stop and start commands are sent, and the session side is
  // stopped before it connects with type 0 and mode 0.
  bed.backend.input(7, FakeHidBackend::vendor(0x9F, {0x30}));
  EXPECT_EQ(bed.backend.commandTypes(7), (Bytes{0x04, 0x03}));
  EXPECT_EQ(trace, (std::vector<std::string>{"mic stop", "disconnect", "stopWave", "disconnect",
                                             "connect:0,0"}));
  // A standard report with the left button up sends the stop command and frees the slot.
  bed.backend.input(7, {0x00, 0x00, 0x20});  // standard report: left up
  EXPECT_EQ(bed.backend.commandTypes(7), (Bytes{0x04, 0x03, 0x04}));
  EXPECT_EQ(recordId(), "0");
}

TEST_F(RecordingSlotTest, OptionsComeFromTheSettingsPerFunction) {
  auto device = connected(5);
  bed.config.setConfig("remove_pun", std::string("1"));
  bed.config.setConfig("simulate_return", std::string("0"));
  bed.config.setConfig("cursor_follow", std::string("0"));
  bed.config.setConfig("typing_mode", std::string("1"));
  bed.config.setConfig("wave_mode", std::string("0"));
  device->asr();
  // slot is a reference, so each check below reads the state left by the latest call.
  const RecordingSlot& slot = device->slot();
  EXPECT_TRUE(slot.usePunctunation);
  EXPECT_FALSE(slot.useLineFeed);
  EXPECT_FALSE(slot.useCursorFollow);
  EXPECT_EQ(slot.typingMode, 1);
  EXPECT_EQ(slot.waveMode, 0);

  bed.config.setConfig("cursor_follow", std::nullopt);
  // tra leaves usePunctunation and useLineFeed as asr set them, and an unset cursor_follow reads
  // as true.
  device->tra();  // keeps punctuation and line feed, cursor from the setting
  EXPECT_EQ(slot.ASRTYPE, 1);
  EXPECT_TRUE(slot.usePunctunation);
  EXPECT_TRUE(slot.useCursorFollow);
  EXPECT_EQ(slot.typingMode, 1);
  EXPECT_EQ(slot.waveMode, 0);

  // control sets waveMode to 1 despite wave_mode "0", and it turns cursor follow off though
  // cursor_follow is unset.
  device->control();
  EXPECT_TRUE(slot.usePunctunation);
  EXPECT_FALSE(slot.useLineFeed);
  EXPECT_FALSE(slot.useCursorFollow);
  EXPECT_EQ(slot.waveMode, 1);

  for (const char* key : {"remove_pun", "simulate_return", "typing_mode", "wave_mode"}) {
    bed.config.setConfig(key, std::nullopt);
  }
  // With these settings unset, asr falls back to no punctuation, no line feed, cursor follow on,
  // typing mode 0 and wave mode 1.
  device->asr();
  EXPECT_FALSE(slot.usePunctunation);
  EXPECT_FALSE(slot.useLineFeed);
  EXPECT_TRUE(slot.useCursorFollow);
  EXPECT_EQ(slot.typingMode, 0);
  EXPECT_EQ(slot.waveMode, 1);
}

TEST_F(RecordingSlotTest, AudioWhileIdleStopsTheStreamAndAudioWhileRunningPasses) {
  auto device = connected(9);
  Bytes pcm(64, 0);
  pcm[0] = 0x1C;
  // Audio from an idle device gets the stop command once, and the slot stays free.
  bed.backend.input(9, pcm);
  EXPECT_EQ(bed.backend.commandTypes(9), (Bytes{0x04}));
  EXPECT_EQ(recordId(), "0");
  device->asr();
  bed.backend.clearWrites(9);
  trace.clear();
  bed.backend.input(9, pcm);
  bed.backend.input(9, Bytes(40, 0x1B));
  EXPECT_TRUE(bed.backend.commandTypes(9).empty());  // a running function keeps its stream
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(recordId(), "9");
}

TEST_F(RecordingSlotTest, AudioKeepsARecordingDeviceAliveWithoutHeartbeats) {
  auto device = connected(9);
  device->asr();
  Bytes pcm(64, 0);
  pcm[0] = 0x1C;
  for (int i = 0; i < 10; ++i) {
    // Audio every second for ten seconds keeps the device connected with no heartbeat. Then 4000
    // ms of silence after the last packet disconnects it and ends its function.
    bed.loop.advance(1000);
    bed.backend.input(9, pcm);
  }
  EXPECT_TRUE(device->isConnect());
  bed.loop.advance(4000);
  EXPECT_FALSE(device->isConnect());
  EXPECT_EQ(device->slot().ASRTYPE, 16);  // silence ends the function
  EXPECT_EQ(recordId(), "0");
}

TEST_F(RecordingSlotTest, TeardownSendsDisconnectAndFreesTheSlot) {
  auto device = connected(3);
  device->asr();
  bed.backend.clearWrites(3);
  device->destory();
  // Teardown sends 0x02 and then 0x04, frees the slot and leaves the device disconnected.
  EXPECT_EQ(bed.backend.commandTypes(3), (Bytes{0x02, 0x04}));
  EXPECT_EQ(recordId(), "0");
  EXPECT_FALSE(device->isConnect());
  // After teardown, neither a new start nor 5000 ms of time sends anything more.
  device->startRecord();  // nothing reaches a torn-down device
  bed.loop.advance(5000);
  EXPECT_EQ(bed.backend.commandTypes(3), (Bytes{0x02, 0x04}));
}
