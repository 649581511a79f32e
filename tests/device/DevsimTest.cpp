// The device manager against the in-process simulator, driven by scripts on virtual time.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "ScriptRunner.h"
#include "SimHidBackend.h"
#include "core/MD5Util.h"
#include "device/QvHidDeviceManager.h"

namespace {

using devsim::DevsimScript;

// The same member order as the firmware fixture: the manager's voice hooks report into this
// fixture's counters.
class DevsimTest : public ::testing::Test {
 protected:
  DevsimTest()
      : sim(bed.loop, [this](const std::string& line) { trace.push_back(line); }),
        manager(sim, environmentWithHooks()),
        runner(bed.loop, sim) {}

  DeviceEnvironment environmentWithHooks() {
    DeviceEnvironment env = bed.environment();
    // Each controller gets its own CountingHooks, and every instance writes to the same fixture
    // fields.
    env.makeVoiceHooks = [this](QvHidDevice&) { return std::make_unique<CountingHooks>(*this); };
    return env;
  }
  void run(const std::string& script) {
    std::string error;
    auto steps = DevsimScript::parse(script, error);
    ASSERT_TRUE(steps) << error;
    runner.add(*steps);
  }
  // Returns nullptr when no controller exists, so tests can see an unplug remove it.
  QvHidDevice* controller() {
    return manager.devices().empty() ? nullptr : manager.devices().front().get();
  }
  // The command types that simulated device 1 received, in order. countCommand counts one type,
  // for example 0x03, which starts recording.
  std::vector<uint8_t> commands() { return sim.device(1).commands(); }
  std::size_t countCommand(uint8_t type) {
    auto c = commands();
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), type));
  }

  // Acts as both the voice hooks and the dictation sink. writeData decodes each base64 chunk and
  // records its size, and a chunk that fails to decode counts as 0 bytes.
  struct CountingHooks : VoiceSessionHooks, DictationSink {
    explicit CountingHooks(DevsimTest& t) : test(t) {}
    DictationSink* dictation() override { return this; }
    void writeData(std::string base64) override {
      const auto pcm = MD5Util::base64Decode(base64);
      const std::size_t bytes = pcm ? pcm->size() : 0;
      test.audioBytes += bytes;
      test.chunkSizes.push_back(bytes);
    }
    void startWave() override { ++test.waves; }
    DevsimTest& test;
  };

  DeviceTestBed bed;
  std::vector<std::string> trace;
  devsim::SimHidBackend sim;
  QvHidDeviceManager manager;
  devsim::ScriptRunner runner;
  // audioBytes is the total of decoded bytes, chunkSizes holds one entry per chunk and waves
  // counts startWave calls.
  std::size_t audioBytes = 0;
  std::vector<std::size_t> chunkSizes;
  int waves = 0;
};

}  // namespace

TEST(DevsimScript, StepsAndErrors) {
  std::string error;
  auto steps = DevsimScript::parse(
      "plug; press left\nhold 600 ; release left\n# comment\nbattery 15;version 2.1.3.4;"
      "model c4-b5; go silent; std-press right; screenshot",
      error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 10u);
  EXPECT_EQ((*steps)[1].value, 0x30);
  EXPECT_EQ((*steps)[2].value, 600);
  EXPECT_EQ((*steps)[3].value, 0x39);
  EXPECT_EQ((*steps)[5].versionHigh, 0x21);
  EXPECT_EQ((*steps)[5].versionLow, 0x34);
  EXPECT_EQ((*steps)[6].value, 0xB5);
  EXPECT_EQ((*steps)[8].value, 0x11);
  EXPECT_EQ((*steps)[9].value, 0x41);
  // say and speak keep the rest of the line with its inner spaces. The second space after "say" is
  // dropped.
  steps = DevsimScript::parse("say  今天 天气很好 ; speak /tmp/a b.wav;pcm on; pcm off", error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), 4u);
  EXPECT_EQ((*steps)[0].op, devsim::ScriptStep::Op::say);
  EXPECT_EQ((*steps)[0].text, "今天 天气很好");
  EXPECT_EQ((*steps)[1].op, devsim::ScriptStep::Op::speak);
  EXPECT_EQ((*steps)[1].text, "/tmp/a b.wav");
  EXPECT_EQ((*steps)[2].value, 1);
  EXPECT_EQ((*steps)[3].value, 0);
  steps = DevsimScript::parse("until said", error);
  ASSERT_TRUE(steps) << error;
  EXPECT_EQ((*steps)[0].op, devsim::ScriptStep::Op::untilSaid);
  // Every kind of bad input, whether an unknown verb, a missing or out-of-range value or extra
  // words, reports "unknown step".
  for (const char* bad :
       {"press middle", "hold", "hold -5", "battery 300", "version 1.2.3", "version 16.0.0.0",
        "std-press nav", "plug now", "dance", "say", "speak ", "sayhello", "pcm", "pcm maybe",
        "until", "until heard", "until said now"}) {
    EXPECT_FALSE(DevsimScript::parse(bad, error)) << bad;
    EXPECT_NE(error.find("unknown step"), std::string::npos);
  }
}

// Battery 15 raises battery_low once, and the later battery 8 with info raises it a second time.
// sendDpi goes out to the simulator and comes back as the new dpi.
TEST_F(DevsimTest, FoundOpenedConnectedAndDescribed) {
  run("model c4-b5; battery 15; version 2.1.3.4; dpi 2400; plug");
  ASSERT_TRUE(manager.init());
  bed.loop.advance(100);
  ASSERT_NE(controller(), nullptr);
  EXPECT_TRUE(controller()->isConnect());
  EXPECT_EQ(controller()->deviceType(), "Quorvel C4 AI");
  EXPECT_EQ(controller()->AITYPE(), 1);
  EXPECT_EQ(controller()->battery(), "15");
  EXPECT_EQ(controller()->version(), "2.1.3.4");
  EXPECT_EQ(controller()->dpi(), 2400);
  EXPECT_EQ(bed.count(bed.notes, "battery_low"), 1u);
  EXPECT_EQ(manager.connectDevices().size(), 1u);

  run("battery 8; info");
  bed.loop.advance(10);
  EXPECT_EQ(bed.count(bed.notes, "battery_low"), 2u);
  controller()->sendDpi(std::string("800"));
  bed.loop.advance(10);
  EXPECT_EQ(controller()->dpi(), 800);
}

// The press lands near 3000 ms, so at 3300 ms the key has been held for about 300 ms: recording
// has started once, and the recording slot holds this controller's id.
TEST_F(DevsimTest, HoldToTalkStreamsAudioBetweenStartAndStopRecord) {
  run("model c4; plug; wait 3000; press left; hold 600; release left");
  ASSERT_TRUE(manager.init());
  bed.loop.advance(3300);
  EXPECT_EQ(countCommand(0x03), 1u);
  EXPECT_TRUE(sim.device(1).streaming());
  EXPECT_EQ(bed.config.getConfig("record_id"), std::to_string(controller()->idAdr()));
  // By 4300 ms the release at about 3600 ms has stopped the stream.
  bed.loop.advance(1000);
  EXPECT_FALSE(sim.device(1).streaming());
  const auto sent = commands();
  // Searching backward from the end finds the last start-record, and then a 0x04 must lie after
  // it.
  const auto start = std::find(sent.rbegin(), sent.rend(), 0x03);
  EXPECT_NE(std::find(sent.rbegin(), start, 0x04), start);  // stop-record after start-record
  EXPECT_EQ(waves, 1);                                      // the level window at 0.5 s of holding
  // Audio is 16 kHz (16 samples per ms) and 2 bytes per sample, so 0.5 s is 16000 bytes.
  EXPECT_GE(audioBytes, 16000u);                            // at least 0.5 s of the 0.6 s held
  EXPECT_EQ(bed.config.getConfig("record_id"), "0");
  EXPECT_EQ(controller()->slot().ASRTYPE, 16);
}

// "pcm on" arrives in the middle of the first stream. That stream keeps its 1440-byte chunks, and
// only the next stream uses 1120-byte chunks.
TEST_F(DevsimTest, AStreamKeepsItsFormatAndTheNextOneTakesTheNewOne) {
  run("model c4; plug; wait 3000; press left; hold 300; pcm on; hold 300; release left");
  ASSERT_TRUE(manager.init());
  bed.loop.advance(4000);
  const std::vector<std::size_t> encoded = chunkSizes;
  chunkSizes.clear();
  run("wait 1000; press left; hold 600; release left");
  bed.loop.advance(2000);
  // 0.6 s divided into 45 ms chunks gives about 13, so at least 12 are required. 35 ms at 16 kHz
  // and 2 bytes is 1120 bytes, and 0.6 s gives about 17 such chunks.
  ASSERT_GE(encoded.size(), 12u);  // 0.6 s of 45 ms chunks
  EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 1440u), std::ssize(encoded));
  ASSERT_GE(chunkSizes.size(), 16u);  // 0.6 s of 35 ms chunks
  EXPECT_EQ(std::count(chunkSizes.begin(), chunkSizes.end(), 1120u), std::ssize(chunkSizes));
}

TEST_F(DevsimTest, SilenceSleepUnplugAndReplug) {
  run("plug");
  ASSERT_TRUE(manager.init());
  bed.loop.advance(100);
  ASSERT_TRUE(controller() && controller()->isConnect());
  // With the device silent, the connection is gone before 4050 ms. The wake at 4100 ms reconnects
  // it within the next 1.1 s.
  run("go silent; wait 4100; wake");
  bed.loop.advance(4050);
  EXPECT_FALSE(controller()->isConnect());
  bed.loop.advance(1100);
  EXPECT_TRUE(controller()->isConnect());

  // A sleep report logs "设备休眠" once and ends the connection within 4 s.
  run("sleep");
  bed.loop.advance(10);
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.count(bed.logs, "设备休眠"), 1u);
  bed.loop.advance(4000);
  EXPECT_FALSE(controller()->isConnect());

  const int64_t firstId = controller()->idAdr();
  // The unplug removes the controller, and replug plugs it back under the same idAdr.
  run("wake; unplug");
  bed.loop.advance(10);
  EXPECT_EQ(controller(), nullptr);
  run("replug");  // unplugged already: plugs it back
  bed.loop.advance(2000);
  ASSERT_NE(controller(), nullptr);
  EXPECT_EQ(controller()->idAdr(), firstId);  // the simulator keeps its handle
  EXPECT_TRUE(controller()->isConnect());
}

TEST_F(DevsimTest, StandardKeyReportsAndTheScreenshotKey) {
  // A second manager that uses a capture starter. It counts how many captures the screenshot key
  // starts.
  struct Capture : ScreenCaptureStarter {
    int started = 0;
    void startCapture() override { ++started; }
  } capture;
  DeviceEnvironment env = bed.environment();
  env.capture = &capture;
  QvHidDeviceManager other(sim, env);
  run("model none; plug; wait 100; std-press left; wait 100; std-release left; screenshot");
  ASSERT_TRUE(other.init());
  bed.loop.advance(500);
  bed.loop.runUntilIdle();
  // The standard key press leads to exactly one 0x03 command.
  EXPECT_EQ(std::count(sim.device(1).commands().begin(), sim.device(1).commands().end(), 0x03), 1);
  EXPECT_EQ(capture.started, 1);
  EXPECT_EQ(bed.count(bed.logs, "打开截图功能"), 1u);
  // With "model none" the device is connected but never announces a model, so connectDevices does
  // not list it.
  EXPECT_TRUE(other.connectDevices().empty());  // connected, but no model announced
}

// The hold that follows the speech: however late recording starts, the script goes on once the
// last of the speech was sent, or once recording stopped with some of it unsaid.
TEST_F(DevsimTest, UntilSaidWaitsForRecordingAndTheEndOfTheSpeech) {
  run("model c4; plug");
  ASSERT_TRUE(manager.init());
  bed.loop.advance(2500);
  ASSERT_TRUE(controller() && controller()->isConnect());
  // The index of the "said" trace line, or -1 if it has not appeared yet.
  auto saidAt = [this] {
    const auto it = std::find(trace.begin(), trace.end(), "said");
    return it == trace.end() ? -1 : it - trace.begin();
  };
  for (bool cutShort : {false, true}) {
    trace.clear();
    run("say 你好; until said; battery 42; info");
    // 16 samples make 1 ms, so the queued speech must run longer than 500 ms.
    const int64_t speechMs = sim.device(1).microphone().queuedSamples() / 16;
    ASSERT_GT(speechMs, 500);
    bed.loop.advance(5000);  // nothing is recorded yet: the script waits
    EXPECT_EQ(saidAt(), -1);
    EXPECT_FALSE(runner.idle());

    // Recording starts only here. The test advances either to half the speech or to 50 ms before
    // its end, and neither point has reached "said".
    controller()->asr();
    bed.loop.advance(cutShort ? speechMs / 2 : speechMs - 50);
    EXPECT_EQ(saidAt(), -1);
    // In the cut-short pass, stopping the recording with speech still unsent must also release
    // "until said".
    if (cutShort) controller()->stop();
    bed.loop.advance(cutShort ? 10 : 100);
    EXPECT_NE(saidAt(), -1) << cutShort;
    EXPECT_TRUE(runner.idle()) << cutShort;
    EXPECT_EQ(controller()->battery(), "42") << cutShort;  // the steps after it ran
    // Stops the recording and resets the battery so the next pass starts clean.
    controller()->stop();
    run("battery 80; info");
    bed.loop.advance(100);
  }
}
