// Gesture rules of the three voice keys, on virtual time.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "device/KeyGestures.h"

namespace {

using Key = KeyGestures::Key;

// A controller whose voice functions only set the function code, with a trace of every call and
// its virtual time.
class TraceHost final : public KeyGestures::Host {
 public:
  // The trace starts with no model, connected, and asrType 16, which is the code stop sets, so no
  // voice function counts as running.
  explicit TraceHost(testsupport::ManualLoop& loop) : loop_(loop) {}
  bool connected = true;
  std::optional<std::string> model;
  int64_t asrType = 16;
  std::vector<std::string> calls;

  bool gestureConnected() const override { return connected; }
  std::optional<std::string> gestureModel() const override { return model; }
  int64_t gestureAsrType() const override { return asrType; }
  void asr() override { run("asr", 0); }
  void tra() override { run("tra", 1); }
  void ai() override { run("ai", 2); }
  void control() override { run("control", 3); }
  void stop() override { run("stop", 16); }
  void startWave() override { note("startWave"); }
  void startHC() override { note("startHC"); }
  void openNavigationPage() override { note("navigation"); }

 private:
  // Storing the code before logging lets later gestures see the function as running through
  // gestureAsrType; stop sets it back to 16.
  void run(const std::string& name, int64_t code) {
    asrType = code;
    note(name);
  }
  void note(const std::string& name) {
    // Times are relative to the host's construction, so "asr@0" means a call at the moment the
    // host was built.
    calls.push_back(name + "@" + std::to_string(loop_.nowMs() - start_));
  }
  testsupport::ManualLoop& loop_;
  // This initializer relies on loop_ being declared above it, since members initialize in
  // declaration order.
  int64_t start_ = loop_.nowMs();
};

class KeyGesturesTest : public ::testing::Test {
 protected:
  // bed is declared first, so its loop and config exist before host and gestures take references
  // to them.
  KeyGesturesTest() : host(bed.loop), gestures(bed.loop, bed.config, host) {}
  // Presses now and releases holdMs later.
  void click(Key key, int64_t holdMs) {
    gestures.down(key);
    bed.loop.advance(holdMs);
    gestures.up(key);
  }
  std::vector<std::string>& calls() { return host.calls; }

  DeviceTestBed bed;
  TraceHost host;
  KeyGestures gestures;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(KeyGesturesTest, LongPressModeHoldShowsWaveAtHalfASecondAndStopsOnRelease) {
  // Pressing starts asr at 0, the wave appears at 500 ms while the key is still held, and release
  // stops it at 600.
  click(Key::left, 600);
  bed.loop.advance(1000);
  EXPECT_EQ(calls(), (Calls{"asr@0", "startWave@500", "stop@600"}));
}

TEST_F(KeyGesturesTest, LongPressModeDoubleClickRestartsThenStops) {
  click(Key::left, 100);
  bed.loop.advance(150);  // second press 250 ms after the first
  click(Key::left, 100);
  bed.loop.advance(1000);
  // Each press starts asr and each release stops it, even inside the double-click window.
  EXPECT_EQ(calls(), (Calls{"asr@0", "stop@100", "asr@250", "stop@350"}));
  // The double-click rule ran at 550 ms with nothing left to stop; no start step followed.
  EXPECT_TRUE(gestures.state(Key::left).DOUBLECLICK);
}

// The window is 300 ms from press to press: 299 is a double click, 300 is not.
TEST(KeyGesturesWindow, DoubleClickWindowEndsAtThreeHundredMilliseconds) {
  // The gap runs from press to press: the first press is at 0 and its release at 50, so the second
  // press lands at gapMs. Each pair gets its own bed, host and gestures.
  for (const auto& [gapMs, doubleClick] : {std::pair{299, true}, std::pair{300, false}}) {
    DeviceTestBed bed;
    TraceHost host(bed.loop);
    KeyGestures gestures(bed.loop, bed.config, host);
    gestures.down(Key::left);
    bed.loop.advance(50);
    gestures.up(Key::left);
    bed.loop.advance(gapMs - 50);
    gestures.down(Key::left);
    EXPECT_EQ(gestures.state(Key::left).DOUBLECLICK, doubleClick) << gapMs;
    gestures.up(Key::left);
    bed.loop.advance(1000);
  }
}

TEST_F(KeyGesturesTest, LongPressModeDoubleClickStopsAHeldSecondPress) {
  click(Key::left, 100);
  bed.loop.advance(150);
  gestures.down(Key::left);  // held through the double-click decision
  bed.loop.advance(1000);
  // The held second press is stopped at 550 ms, 300 ms after it began, not on a release.
  EXPECT_EQ(calls(), (Calls{"asr@0", "stop@100", "asr@250", "stop@550"}));
}

TEST_F(KeyGesturesTest, TypeSettingChoosesControlForTheLeftKey) {
  // A "type" setting of 2 makes the left key start control (code 3) instead of asr.
  bed.config.setConfig("type", std::string("2"));
  click(Key::left, 100);
  bed.loop.advance(1000);
  EXPECT_EQ(calls(), (Calls{"control@0", "stop@100"}));
}

TEST_F(KeyGesturesTest, ShortPressModeClickTogglesTheFunction) {
  bed.config.setConfig("audio_input_type", std::string("1"));
  click(Key::left, 100);
  bed.loop.advance(900);  // short click decided at 500 ms
  // The second press at 1000 ms is decided as a click at 1500 ms and stops the running function,
  // so clicks toggle it.
  click(Key::left, 100);
  bed.loop.advance(1000);
  EXPECT_EQ(calls(), (Calls{"asr@500", "startWave@500", "stop@1500"}));
  EXPECT_EQ(gestures.audio_input_type, 1);
}

TEST_F(KeyGesturesTest, LeftPressWhileTranslatingIsRefusedWithoutClickStep) {
  // asrType 1 is the code tra sets, so the left key is refused and no timer is left pending.
  host.asrType = 1;
  gestures.down(Key::left);
  bed.loop.runUntilIdle();  // delivers the log record
  EXPECT_EQ(bed.loop.pendingCount(), 0u);
  bed.loop.advance(1000);
  gestures.up(Key::left);
  EXPECT_TRUE(calls().empty());
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.count(bed.logs, "HID设备语音功能正在使用，无法开启语音识别"), 1u);
}

TEST_F(KeyGesturesTest, RepeatedDownEventsStartOnce) {
  for (int i = 0; i < 5; ++i) {
    // Five downs, 50 ms apart, with no up between them start asr only once; the single release at
    // 250 ms stops it.
    gestures.down(Key::left);
    bed.loop.advance(50);
  }
  gestures.up(Key::left);
  bed.loop.advance(1000);
  EXPECT_EQ(calls(), (Calls{"asr@0", "stop@250"}));
}

TEST_F(KeyGesturesTest, RightPressWhileTypingIsRefusedAndItsShortClickStillRuns) {
  // asrType 0 is the code asr sets, so the right key's hold function is refused.
  host.asrType = 0;
  host.model = "Tessaly A5 AI";
  click(Key::right, 100);
  bed.loop.advance(1000);
  bed.loop.runUntilIdle();
  EXPECT_EQ(bed.count(bed.logs, "HID设备语音功能正在使用，无法开启翻译功能"), 1u);
  EXPECT_EQ(calls(), (Calls{"startHC@500"}));  // A5 AI: short click opens select-text translation

  // With this model name the same refused click calls nothing at all.
  host.model = "Quorvel C4 AI";
  calls().clear();
  bed.loop.advance(1000);
  click(Key::right, 100);
  bed.loop.advance(1000);
  EXPECT_TRUE(calls().empty());
}

TEST_F(KeyGesturesTest, RightKeyHoldTranslates) {
  // The right key starts tra, code 1, and shows the wave at 500 ms while held.
  click(Key::right, 700);
  bed.loop.advance(1000);
  EXPECT_EQ(calls(), (Calls{"tra@0", "startWave@500", "stop@700"}));
}

TEST_F(KeyGesturesTest, NavigationKeyShortClickOpensTheAiWindow) {
  click(Key::nav, 100);
  bed.loop.advance(1000);
  bed.loop.runUntilIdle();
  EXPECT_EQ(calls(), (Calls{"ai@0", "stop@100"}));
  // One navigation click leaves exactly one ai_open_windows note and one log record.
  EXPECT_EQ(bed.count(bed.notes, "ai_open_windows"), 1u);
  EXPECT_EQ(bed.count(bed.logs, "双击打开 Zentik"), 1u);
}

TEST_F(KeyGesturesTest, NavigationPressWhileTypingIsRefused) {
  host.asrType = 0;
  gestures.down(Key::nav);
  bed.loop.runUntilIdle();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(bed.count(bed.logs, "HID设备语音功能正在使用，无法使用ai语音功能"), 1u);
}

TEST_F(KeyGesturesTest, A5FamilyIsHoldToTalkWhateverTheMode) {
  // Even with both settings at 1, the press starts tra at once and the release at 100 ms stops it;
  // another stop and startHC follow at 500 ms.
  host.model = "Quorvel A5";
  bed.config.setConfig("audio_input_type", std::string("1"));
  bed.config.setConfig("type", std::string("1"));
  click(Key::left, 100);
  bed.loop.advance(1000);
  EXPECT_EQ(calls(), (Calls{"tra@0", "stop@100", "stop@500", "startHC@500"}));
}

TEST_F(KeyGesturesTest, A5FamilyDoubleClickOpensNavigationOrAi) {
  struct Case {
    const char* model;
    const char* trace;
    const char* log;
    std::size_t aiWindows;
  };
  // The Pro model expects an extra navigation call and no AI window; the AI model expects no extra
  // call and one ai_open_windows note.
  const std::vector<Case> cases = {{"Quorvel A5 Pro", "navigation", "打开Tessaly导航", 0},
                                   {"Quorvel A5 AI", "", "双击打开 Zentik", 1}};
  for (const auto& c : cases) {
    host.model = c.model;
    calls().clear();
    bed.notes.clear();
    bed.logs.clear();
    click(Key::left, 50);
    bed.loop.advance(100);
    click(Key::left, 50);
    bed.loop.advance(1000);
    bed.loop.runUntilIdle();
    // The first recorded call is left out of the comparison through begin() + 1; an empty trace
    // adds no fifth name.
    Calls expected = {"stop", "asr", "stop", "stop"};
    if (*c.trace) expected.push_back(c.trace);
    Calls names;
    // Cutting each entry at '@' makes the comparison ignore timing.
    for (const auto& call : calls()) names.push_back(call.substr(0, call.find('@')));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), expected) << c.model;
    EXPECT_EQ(bed.count(bed.logs, c.log), 1u) << c.model;
    EXPECT_EQ(bed.count(bed.notes, "ai_open_windows"), c.aiWindows) << c.model;
    // Advances past this case's timers before the next model's clicks begin.
    bed.loop.advance(1000);
  }
}

TEST_F(KeyGesturesTest, RefusalsWhenNotConnectedOrUpdating) {
  host.connected = false;
  click(Key::left, 100);
  bed.loop.advance(1000);
  EXPECT_TRUE(calls().empty());

  host.connected = true;
  // With update_device_id set to 42, the navigation key is refused and the refusal is logged once.
  bed.config.setConfig("update_device_id", std::string("42"));
  click(Key::nav, 100);
  bed.loop.advance(1000);
  bed.loop.runUntilIdle();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(bed.count(bed.logs, "设备正在进行固件更新，无法使用语音功能"), 1u);
}
