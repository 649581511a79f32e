// The keyboard-hotkey device's gestures, recording slot and refusals on virtual time, and the
// key table that feeds it.
#include <gtest/gtest.h>

#include "DeviceTestBed.h"
#include "device/KeyTable.h"
#include "device/OldDevice.h"

namespace {

// Records what the voice session was asked to do, with the virtual time of each call.
class TraceHooks final : public VoiceSessionHooks {
 public:
  // Trace times are offsets from the loop time at which the device's factory built these hooks. A
  // start due 900 ms after a press made at that moment therefore reads "@900".
  TraceHooks(std::vector<std::string>& trace, testsupport::ManualLoop& loop)
      : trace_(trace), loop_(loop), start_(loop.nowMs()) {}
  void dictationConnect(int64_t type, int64_t mode) override {
    note("connect:" + std::to_string(type) + "," + std::to_string(mode));
  }
  void startMicrophone() override { note("mic"); }
  void stopWave() override { note("stopWave"); }
  void startHC() override { note("startHC"); }

 private:
  void note(const std::string& what) {
    // Each entry is the call's name, "@" and the elapsed virtual milliseconds. For example, a call
    // at loop time 900 with start_ at 0 gives "mic@900".
    trace_.push_back(what + "@" + std::to_string(loop_.nowMs() - start_));
  }
  // This is a reference into the fixture's trace. The fixture declares device after trace, so the
  // device and these hooks are destroyed first and never write into a destroyed vector.
  std::vector<std::string>& trace_;
  testsupport::ManualLoop& loop_;
  int64_t start_;
};

class RecordingWorkspace final : public platform::Workspace {
 public:
  bool openURL(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  std::vector<std::string> urls;
};

class OldDeviceTest : public ::testing::Test {
 protected:
  // Builds the device on the bed's environment with this workspace and a fixed navigation URL
  // swapped in. The double-press test expects exactly that URL.
  OldDeviceTest() {
    DeviceEnvironment env = bed.environment();
    env.workspace = &workspace;
    env.navigationUrl = "https://nav.example/";
    device = std::make_unique<OldDevice>(
        env, [this](OldDevice&) { return std::make_unique<TraceHooks>(trace, bed.loop); }, nullptr);
  }
  // Presses a voice key now and releases it holdMs later.
  void holdAsr(int64_t holdMs) {
    // Timers that fall due during the hold fire inside advance(), so a 2000 ms hold sees the 900
    // ms start before the release.
    device->asrDown();
    bed.loop.advance(holdMs);
    device->asrUp();
  }
  void holdTra(int64_t holdMs) {
    device->traDown();
    bed.loop.advance(holdMs);
    device->traUp();
  }
  // Only the starts and stops (connects, window hides, select-text) of the trace; the stop that
  // every start begins with is left out.
  std::vector<std::string> starts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < trace.size(); ++i) {
      const std::string& t = trace[i];
      // Only the next entry is checked: a stopWave directly followed by a connect is the stop that
      // a start begins with. For instance, {"stopWave@900", "connect:0,0@900", "mic@900",
      // "stopWave@2000"} yields {"connect:0,0@900", "stopWave@2000"}, and "mic" entries never
      // pass. rfind(prefix, 0) == 0 is a prefix test.
      const bool stopBeforeStart = i + 1 < trace.size() && trace[i + 1].rfind("connect", 0) == 0;
      if (t.rfind("connect", 0) == 0 || t.rfind("startHC", 0) == 0 ||
          (t.rfind("stopWave", 0) == 0 && !stopBeforeStart))
        out.push_back(t);
    }
    return out;
  }
  // "(absent)" tells a slot that was never written apart from one that was written back to "0".
  std::string recordId() { return bed.config.getConfig("record_id").value_or("(absent)"); }

  DeviceTestBed bed;
  RecordingWorkspace workspace;
  std::vector<std::string> trace;
  // Declared last so it is destroyed first, while the bed, workspace and trace that it and its
  // hooks use are still alive.
  std::unique_ptr<OldDevice> device;
};

using Trace = std::vector<std::string>;

}  // namespace

// A press at 0 starts typing at 900 while the key is still held. The release at 2000 stops it and
// writes the slot back to "0".
TEST_F(OldDeviceTest, HoldToTalkStartsAtNineTenthsOfASecondAndStopsOnRelease) {
  holdAsr(2000);
  EXPECT_EQ(starts(), (Trace{"connect:0,0@900", "stopWave@2000"}));
  EXPECT_EQ(trace.back(), "stopWave@2000");
  EXPECT_EQ(device->asrType, OldDevice::kIdle);
  EXPECT_EQ(recordId(), "0");
}

TEST_F(OldDeviceTest, TheSlotIsHeldAsMinusThousandWhileTyping) {
  device->asrDown();
  bed.loop.advance(1000);
  // While this device types, record_id holds -1000 rather than a device's handle.
  EXPECT_EQ(recordId(), "-1000");
  EXPECT_EQ(device->asrType, 0);
  EXPECT_EQ(trace.back(), "mic@900");  // the window and microphone come with the start
  device->asrUp();
  EXPECT_EQ(recordId(), "0");
}

TEST_F(OldDeviceTest, ShortTapStartsNothingInHoldMode) {
  // The release at 500 comes before the 900 ms mark, so the start never fires. The further 2000 ms
  // shows that no late start fires and that record_id is never written.
  holdAsr(500);
  bed.loop.advance(2000);
  EXPECT_TRUE(starts().empty()) << ::testing::PrintToString(trace);
  EXPECT_EQ(recordId(), "(absent)");
}

TEST_F(OldDeviceTest, DoublePressOpensTheNavigationPageAndStartsNothing) {
  // Two 50 ms taps whose presses are 200 ms apart count as one double press. The page opens once,
  // its log line appears once, and nothing starts.
  holdAsr(50);
  bed.loop.advance(150);  // second press 200 ms after the first
  holdAsr(50);
  bed.loop.advance(2000);
  EXPECT_EQ(workspace.urls, (std::vector<std::string>{"https://nav.example/"}));
  EXPECT_TRUE(starts().empty());
  EXPECT_EQ(bed.count(bed.logs, "打开Tessaly导航"), 1u);
}

TEST_F(OldDeviceTest, PressesFurtherApartThanTheDoubleClickAreSingleClicks) {
  holdAsr(50);
  bed.loop.advance(300);  // 350 ms apart
  holdAsr(2000);
  EXPECT_TRUE(workspace.urls.empty());
  // The second press is at 350, so typing starts at 350 + 900 = 1250 and stops on release at 350 +
  // 2000 = 2350.
  EXPECT_EQ(starts(), (Trace{"connect:0,0@1250", "stopWave@2350"}));
}

TEST_F(OldDeviceTest, ClickModeTogglesTypingOnEachTap) {
  bed.config.setConfig("audio_input_type", "1");
  holdAsr(100);
  bed.loop.advance(1000);
  EXPECT_EQ(device->asrType, 0);
  holdAsr(100);  // 1100 ms after the first tap
  bed.loop.advance(1000);
  EXPECT_EQ(device->asrType, OldDevice::kIdle);
  // The first tap at 0 starts typing at 900. The second tap, pressed at 1100, stops it at 1100 +
  // 900 = 2000, so the stop also waits 900 ms after its press.
  EXPECT_EQ(starts(), (Trace{"connect:0,0@900", "stopWave@2000"}));
}

TEST_F(OldDeviceTest, ClickModeHoldStartsNothing) {
  bed.config.setConfig("audio_input_type", "1");
  holdAsr(2000);
  EXPECT_TRUE(starts().empty());
}

TEST_F(OldDeviceTest, KeyRepeatWhileHeldIsIgnored) {
  device->asrDown();
  // Fifty downs 30 ms apart run to 1500 ms. The repeats neither restart the 900 ms timer nor read
  // as a double press, so the trace shows one hold from 0 to the release at 2000.
  for (int i = 0; i < 50; ++i) {  // a repeat storm: one down every 30 ms
    bed.loop.advance(30);
    device->asrDown();
  }
  bed.loop.advance(500);
  device->asrUp();
  EXPECT_EQ(starts(), (Trace{"connect:0,0@900", "stopWave@2000"}));
  EXPECT_TRUE(workspace.urls.empty());
}

TEST_F(OldDeviceTest, TranslationKeyHeldTranslatesTappedSelectsText) {
  holdTra(2000);
  EXPECT_EQ(starts(), (Trace{"connect:1,1@900", "stopWave@2000"}));
  trace.clear();
  bed.loop.advance(1000);
  // This is the 2000 ms hold plus the 1000 ms wait. Clearing trace leaves the hooks' start_ as it
  // was, so times stay absolute.
  const int64_t tapAt = 3000;
  holdTra(100);
  bed.loop.advance(1000);
  ASSERT_EQ(starts().size(), 1u);
  // A short tap on the translation key selects text 900 ms after its press, at 3900.
  EXPECT_EQ(starts()[0], "startHC@" + std::to_string(tapAt + 900));
}

TEST_F(OldDeviceTest, TranslationDoubleTapDoesNothing) {
  holdTra(50);
  bed.loop.advance(150);
  holdTra(50);
  bed.loop.advance(2000);
  EXPECT_TRUE(starts().empty());
}

TEST_F(OldDeviceTest, HidDeviceHoldingTheSlotRefusesBothKeys) {
  // Another device's handle is in record_id, so both voice keys are refused and each refusal is
  // logged once, though each key is held past 900 ms.
  bed.config.setConfig("record_id", "11");
  holdAsr(1500);
  holdTra(1500);
  EXPECT_TRUE(starts().empty());
  EXPECT_EQ(recordId(), "11");  // the release did not free the other device's slot
  EXPECT_EQ(bed.count(bed.logs, "其它HID设备正在使用，无法开启语音识别"), 1u);
  EXPECT_EQ(bed.count(bed.logs, "其它HID设备正在使用，无法开启语音翻译"), 1u);
  // The mouse ends its utterance: the next press works.
  bed.config.setConfig("record_id", "0");
  holdAsr(1500);
  // With the slot freed, the hold pressed at 3000 starts at 3900 and stops at 4500.
  EXPECT_EQ(starts(), (Trace{"connect:0,0@3900", "stopWave@4500"}));
}

TEST_F(OldDeviceTest, TwoVoiceKeysHeldRunOneFunctionAndLeaveNoSlotBehind) {
  device->asrDown();
  bed.loop.advance(1000);  // typing runs
  device->traDown();
  bed.loop.advance(1500);
  // The translation key, pressed at 1000 while typing runs, is refused and logged once over its
  // whole 1500 ms hold.
  EXPECT_EQ(bed.count(bed.logs, "HID设备正在使用语音识别功能，无法开启翻译功能"), 1u);
  device->traUp();
  EXPECT_EQ(device->asrType, 0);  // releasing the other key does not end typing
  device->asrUp();
  EXPECT_EQ(recordId(), "0");
  EXPECT_EQ(device->asrType, OldDevice::kIdle);
  trace.clear();
  holdTra(1500);  // and translation starts afterwards
  // This hold begins at 2500, when both keys were released, so translation connects at 2500 + 900
  // = 3400.
  EXPECT_EQ(starts().front(), "connect:1,1@3400");
}

TEST_F(OldDeviceTest, TypingOptionsAreReadAtEachStart) {
  // These settings are read when the start fires: typing_mode "1" becomes mode 1 in the connect,
  // and remove_pun "1" sets usePunctunation.
  bed.config.setConfig("typing_mode", "1");
  bed.config.setConfig("wave_mode", "0");
  bed.config.setConfig("remove_pun", "1");
  device->asrDown();
  bed.loop.advance(1000);
  EXPECT_EQ(device->typingMode, 1);
  EXPECT_EQ(device->waveMode, 0);
  EXPECT_TRUE(device->usePunctunation);
  EXPECT_EQ(starts(), (Trace{"connect:0,1@900"}));
  device->asrUp();
}

TEST_F(OldDeviceTest, StopAllEndsAClickModeFunction) {
  bed.config.setConfig("audio_input_type", "1");
  holdAsr(100);
  bed.loop.advance(1000);
  // stopAll ends a click-mode function that no tap has ended, returning asrType to kIdle and the
  // slot to "0".
  device->stopAll();
  EXPECT_EQ(device->asrType, OldDevice::kIdle);
  EXPECT_EQ(recordId(), "0");
}

namespace {

using keytable::Action;
using keytable::KeyTranslator;

// Presses the modifiers, presses and releases the key, and answers the release's action.
Action releaseWith(KeyTranslator& keys, std::vector<uint32_t> modifiers, uint32_t key) {
  // The modifiers go down in order, then the key. The action comes from the key's release while
  // the modifiers are still down, and they are let go afterwards so that no modifier is held
  // between rows.
  for (uint32_t m : modifiers) keys.keyPress(m);
  keys.keyPress(key);
  const Action action = keytable::action(keys.keyRelease(key));
  for (uint32_t m : modifiers) keys.keyRelease(m);
  return action;
}

struct ComboCase {
  const char* name;
  std::vector<uint32_t> modifiers;
  uint32_t key;
  Action expected;
};

}  // namespace

TEST(KeyTableTest, CombinationsOfTheTable) {
  constexpr uint32_t lCtrl = 37, rCtrl = 105, lAlt = 64, rAlt = 108, lShift = 50, lSuper = 133,
                     capsLock = 66, numLock = 77, x = 53, z = 52, esc = 9;
  // Left and right Control and Alt all match. An extra Shift breaks a match, while Caps Lock and
  // Num Lock are ignored.
  const std::vector<ComboCase> cases = {
      {"ctrl+alt+x", {lCtrl, lAlt}, x, Action::startCapture},
      {"ctrl+ralt+x", {lCtrl, rAlt}, x, Action::startCapture},
      {"rctrl+alt+x", {rCtrl, lAlt}, x, Action::startCapture},
      {"rctrl+ralt+x", {rCtrl, rAlt}, x, Action::startCapture},
      {"ctrl+alt+shift+x", {lCtrl, lAlt, lShift}, x, Action::none},
      {"ctrl+x", {lCtrl}, x, Action::none},
      {"ctrl+alt+caps+num+x", {lCtrl, lAlt, capsLock, numLock}, x, Action::startCapture},
      {"super+z", {lSuper}, z, Action::back},
      {"ctrl+z", {lCtrl}, z, Action::back},
      {"rctrl+z", {rCtrl}, z, Action::back},
      {"ctrl+shift+z", {lCtrl, lShift}, z, Action::none},
      {"z", {}, z, Action::none},
      {"shift+escape", {lShift}, esc, Action::endCapture},
  };
  // 198 is the typing key and 197 the translation key, as the next test shows.
  KeyTranslator keys(198, 197);
  for (const ComboCase& c : cases) {
    EXPECT_EQ(releaseWith(keys, c.modifiers, c.key), c.expected) << c.name;
    // One translator serves every row, so each row must leave the flags at kAlways, or a stuck
    // modifier would spoil the rows after it.
    EXPECT_EQ(keys.modifierFlags(), keytable::kAlways) << c.name;
  }
}

TEST(KeyTableTest, VoiceKeysByKeycodeWhateverTheModifiers) {
  KeyTranslator keys(198, 197);
  keys.keyPress(37);
  EXPECT_EQ(keytable::action(keys.keyPress(198)), Action::asrDown);
  EXPECT_EQ(keytable::action(keys.keyPress(197)), Action::traDown);
  EXPECT_EQ(keytable::action(keys.keyRelease(198)), Action::asrUp);
  EXPECT_EQ(keytable::action(keys.keyRelease(197)), Action::traUp);
  EXPECT_EQ(keytable::action(KeyTranslator::buttonPress()), Action::removeDropDown);
  EXPECT_EQ(keytable::action(keys.keyPress(38)), Action::none);  // "a"
}

TEST(KeyTableTest, ChosenVoiceKeysReplaceTheDefaults) {
  // The flag picks the fallback for unknown or absent names: true gives 198, false gives 197.
  const uint32_t rightCtrl = keytable::voiceKeycode(std::string("RightCtrl"), true);
  const uint32_t pause = keytable::voiceKeycode(std::string("Pause"), false);
  KeyTranslator keys(rightCtrl, pause);
  EXPECT_EQ(keytable::action(keys.keyPress(rightCtrl)), Action::asrDown);
  // The chosen modifier key is no modifier now: Control+Z stays unmatched without a Control.
  EXPECT_EQ(keys.modifierFlags(), keytable::kAlways);
  EXPECT_EQ(keytable::action(keys.keyRelease(rightCtrl)), Action::asrUp);
  EXPECT_EQ(keytable::action(keys.keyPress(pause)), Action::traDown);
  EXPECT_EQ(keytable::action(keys.keyPress(198)), Action::none);  // F20 is no voice key now
  // Unknown or absent values fall back to F20 and F19.
  EXPECT_EQ(keytable::voiceKeycode(std::string("Hyper"), true), 198u);
  EXPECT_EQ(keytable::voiceKeycode(std::nullopt, false), 197u);
}

namespace {

// Keeps the callbacks; the test answers them as the audio system would.
class HeldMicrophoneCheck final : public platform::MicrophoneCheck {
 public:
  // Callbacks are kept rather than answered, so the test can answer them later and out of order.
  void check(Done done) override { pending.push_back(std::move(done)); }
  std::vector<Done> pending;
};

}  // namespace

TEST_F(OldDeviceTest, AMicrophoneThatCannotRecordEndsTheFunctionWithAToast) {
  HeldMicrophoneCheck microphone;
  device->setMicrophoneCheck(&microphone);
  device->asrDown();
  bed.loop.advance(1000);
  ASSERT_EQ(microphone.pending.size(), 1u);
  // A message ends the function: asrType returns to kIdle and the slot to "0", with one toast and
  // the message logged.
  microphone.pending[0]("The microphone (Built-in) is muted: unmute it to dictate.");
  bed.loop.runUntilIdle();
  EXPECT_EQ(device->asrType, OldDevice::kIdle);
  EXPECT_EQ(recordId(), "0");
  EXPECT_EQ(bed.count(bed.notes, "show_toast"), 1u);
  EXPECT_EQ(bed.count(bed.logs, "The microphone (Built-in) is muted: unmute it to dictate."), 1u);
  device->asrUp();

  // A microphone that can record changes nothing; nor does a late answer of an earlier start.
  bed.loop.advance(1000);
  device->asrDown();
  bed.loop.advance(1000);
  ASSERT_EQ(microphone.pending.size(), 2u);
  // The second start is answered first and the first start last. The stale answer, though it
  // carries a message, leaves typing running and adds no toast.
  microphone.pending[1]("");
  microphone.pending[0]("No microphone: the default input device is missing.");
  bed.loop.runUntilIdle();
  EXPECT_EQ(device->asrType, 0);
  EXPECT_EQ(bed.count(bed.notes, "show_toast"), 1u);
  device->asrUp();
}
