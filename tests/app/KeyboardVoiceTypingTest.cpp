// The real program on a desktop, driven from the keyboard alone: holding the voice key while
// tone-coded speech plays into a private PulseAudio server types the text into the focused
// application; a short tap types nothing; a double press opens the navigation page; the capture
// combination with Shift does nothing; a voice key chosen in the settings works the same.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "PrivatePulseServer.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"
#include "ToneCode.h"

namespace {

using testsupport::envOr;
using testsupport::readFile;

constexpr auto kLimit = std::chrono::seconds(40);
constexpr unsigned kF20 = 198, kPause = 127, kLCtrl = 37, kLAlt = 64, kLShift = 50, kX = 53;

// The number of recording streams the PulseAudio server has: the program's microphone is open
// while it is above zero.
int recordingStreams() {
  const auto listed = testsupport::runCommand("pactl list short source-outputs 2>/dev/null");
  if (listed.status == -1) return -1;
  return static_cast<int>(std::count(listed.output.begin(), listed.output.end(), '\n'));
}

// The user's keyboard, through XTest from a connection of the test's own.
class Keys {
 public:
  explicit Keys(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Keys() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void down(unsigned keycode) { send(keycode, true); }
  void up(unsigned keycode) { send(keycode, false); }

 private:
  void send(unsigned keycode, bool press) {
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  Display* display_;
};

class KeyboardVoiceTyping : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready()) << "Xvfb with openbox did not start";
    ASSERT_EQ(pulse.start(), "");
    ASSERT_NE(dictation.port(), 0) << dictation.startError();
    // xdg-open first on PATH records what it is asked to open.
    std::filesystem::create_directories(dir.path() / "bin");
    const std::string opener = dir.file("bin/xdg-open");
    std::ofstream(opener) << "#!/bin/sh\necho \"$@\" >> '" << dir.file("opened.txt") << "'\n";
    ::chmod(opener.c_str(), 0755);
    target =
        std::make_unique<ChildProcess>(std::vector<std::string>{XTARGET_BINARY, "--out", typed},
                                       std::vector<std::string>{"DISPLAY=" + desktop.display()});
    ASSERT_NE(target->waitFor("READY", 0, kLimit), std::string::npos) << target->output();
  }

  // Starts the program with the given settings and waits until it watches the keyboard.
  // Without a services file the program dictates offline.
  void startProgram(const std::string& settings, bool cloud = true) {
    std::filesystem::create_directories(dir.path() / "tessaly");
    std::ofstream(dir.file("tessaly/settings.json")) << settings;
    std::vector<std::string> env = testsupport::programEnvironment(
        desktop.display(), dir.path(),
        {"PATH=" + dir.file("bin") + ":" + envOr("PATH"), "PULSE_SERVER=" + envOr("PULSE_SERVER")});
    if (cloud)
      env.push_back("TESSALY_SERVICES=" + dictation.writeServicesFile(dir.file("services.json")));
    app = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_BINARY}, env);
    ASSERT_NE(app->waitFor("watching the keyboard", 0, kLimit), std::string::npos) << app->output();
  }

  // Holds the key until the microphone is open, speaks, releases; the text must be typed.
  void sayWhileHolding(unsigned keycode, const std::string& text) {
    const auto speech = ToneCode::encodeBytes(text, 600, 300);
    const std::string raw = dir.file("speech.raw");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(speech.data()),
               static_cast<std::streamsize>(speech.size()));
    playWhileHolding(keycode, raw, text);
  }
  // The same with a recording (16 kHz, 16-bit, mono).
  void playWhileHolding(unsigned keycode, const std::string& raw, const std::string& text) {
    const std::string before = readFile(typed);
    keys.down(keycode);
    EXPECT_TRUE(testsupport::DesktopSession::waitUntil([] { return recordingStreams() > 0; }))
        << "the microphone did not open\n"
        << app->output();
    EXPECT_TRUE(pulse.play(raw));
    keys.up(keycode);
    EXPECT_TRUE(testsupport::DesktopSession::waitUntil(
        [&] { return readFile(typed) == before + text; }, kLimit))
        << "typed: " << readFile(typed) << "\n"
        << app->output();
    EXPECT_TRUE(testsupport::DesktopSession::waitUntil([] { return recordingStreams() == 0; }))
        << "the microphone stayed open";
  }

  // Presses and releases at once; a voice key held this short starts nothing.
  void tap(unsigned keycode) {
    keys.down(keycode);
    keys.up(keycode);
  }
  // Far more than the double-press time between two gestures.
  static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }

  testsupport::DesktopSession desktop;
  PrivatePulseServer pulse;
  testsupport::TempDir dir;
  ServiceEmulator dictation;
  const std::string typed = dir.file("typed.txt");
  std::unique_ptr<ChildProcess> target;
  std::unique_ptr<ChildProcess> app;
  Keys keys{desktop.display()};
};

}  // namespace

TEST_F(KeyboardVoiceTyping, F20HoldTypesTapsAndDoublePressesDoNot) {
  ASSERT_TRUE(keys.ok());
  startProgram(R"({"typing_mode": "1"})");
  sayWhileHolding(kF20, "hello keyboard");

  // A tap: nothing opens the microphone, and the next utterance is all that is typed.
  pause();
  tap(kF20);
  pause();
  EXPECT_EQ(recordingStreams(), 0);
  // Two presses 200 ms apart: the navigation page, and nothing starts.
  tap(kF20);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tap(kF20);
  EXPECT_TRUE(testsupport::DesktopSession::waitUntil([&] {
    return !readFile(dir.file("opened.txt")).empty();
  })) << app->output();
  EXPECT_EQ(readFile(dir.file("opened.txt")), "https://www.quorvel.com/\n");
  pause();
  EXPECT_EQ(recordingStreams(), 0);
  sayWhileHolding(kF20, " again");
  EXPECT_EQ(readFile(typed), "hello keyboard again");

  // Control+Alt+Shift+X does nothing; Control+Alt+X starts a capture.
  keys.down(kLCtrl);
  keys.down(kLAlt);
  keys.down(kLShift);
  tap(kX);
  keys.up(kLShift);
  tap(kX);
  keys.up(kLAlt);
  keys.up(kLCtrl);
  ASSERT_NE(app->waitFor("打开截图功能", 0, kLimit), std::string::npos) << app->output();
  EXPECT_EQ(app->count("打开截图功能"), 1u);
  EXPECT_EQ(recordingStreams(), 0);
}

TEST_F(KeyboardVoiceTyping, AChosenVoiceKeyWorksTheSame) {
  ASSERT_TRUE(keys.ok());
  startProgram(R"({"typing_mode": "1", "voice_key_asr": "Pause"})");
  sayWhileHolding(kPause, "paused key");
  pause();
  keys.down(kF20);  // no voice key now
  pause();
  EXPECT_EQ(recordingStreams(), 0);
  keys.up(kF20);
}

// No services file: the offline engine hears PocketSphinx's own recording through the microphone.
TEST_F(KeyboardVoiceTyping, OfflineEngineTypesWhatTheMicrophoneHeard) {
  ASSERT_TRUE(keys.ok());
  startProgram(R"({"typing_mode": "1", "asrLan": "1"})", /*cloud=*/false);
  // The model loads for the first utterance: the key goes down before it is ready.
  EXPECT_EQ(app->output().find("offline dictation ready"), std::string::npos) << app->output();
  playWhileHolding(kF20, "/usr/share/pocketsphinx/test/data/goforward.raw",
                   "go forward ten meters");
}
