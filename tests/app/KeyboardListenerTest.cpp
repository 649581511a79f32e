// The key monitors: the watcher's raw keycodes through the hotkey table into the controller's
// voice-key entry points, chosen voice keys, lost connections and the Wayland notice.
#include <gtest/gtest.h>

#include <fstream>

#include "AppFakes.h"
#include "CoreFixture.h"
#include "TempDir.h"
#include "app/KeyListener.h"
#include "core/QvConfig.h"

namespace {

using Event = platform::GlobalKeys::Event;
using Type = Event::Type;

// Hands events to the listener as the watcher would, on the main loop.
class FakeWatcher final : public platform::GlobalKeys {
 public:
  void start(Handler handler, Problem problem) override {
    handler_ = std::move(handler);
    problem_ = std::move(problem);
    ++starts;
  }
  void stop() override {
    handler_ = nullptr;
    ++stops;
  }
  void send(Type type, uint32_t code = 0) {
    if (handler_) handler_({type, code});
  }
  void tap(uint32_t code) {
    send(Type::keyPress, code);
    send(Type::keyRelease, code);
  }
  int starts = 0;
  int stops = 0;

 private:
  Handler handler_;
  Problem problem_;
};

constexpr uint32_t kF20 = 198, kF19 = 197, kLCtrl = 37, kLAlt = 64, kLShift = 50, kX = 53,
                   kRCtrl = 105, kPause = 127;

class KeyboardListenerTest : public ::testing::Test {
 protected:
  std::unique_ptr<KeyListener> listener(KeyListener::Session session = {}) {
    KeyListener::Actions a;
    a.asrDown = [this] { calls.push_back("asrDown"); };
    a.asrUp = [this] { calls.push_back("asrUp"); };
    a.traDown = [this] { calls.push_back("traDown"); };
    a.traUp = [this] { calls.push_back("traUp"); };
    a.startCapture = [this] { calls.push_back("capture"); };
    a.endCapture = [this] { calls.push_back("endCapture"); };
    a.back = [this] { calls.push_back("back"); };
    a.removeDropDownView = [this] { calls.push_back("dropDown"); };
    auto l = std::make_unique<KeyListener>(watcher, config, a, session);
    l->install();
    return l;
  }
  std::size_t toasts() const {
    std::size_t n = 0;
    for (const auto& name : core.names()) n += name == "show_toast";
    return n;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config{dir.file("settings.json")};
  FakeWatcher watcher;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(KeyboardListenerTest, DefaultVoiceKeysAndTheScreenshotKeys) {
  auto keys = listener();
  watcher.send(Type::keyPress, kLCtrl);
  watcher.send(Type::keyPress, kF20);  // modifiers do not matter to the voice keys
  watcher.send(Type::keyRelease, kF20);
  watcher.send(Type::keyRelease, kLCtrl);
  watcher.tap(kF19);
  // Control+Alt+X starts a capture; with Shift as well it does nothing.
  watcher.send(Type::keyPress, kLCtrl);
  watcher.send(Type::keyPress, kLAlt);
  watcher.tap(kX);
  watcher.send(Type::keyPress, kLShift);
  watcher.tap(kX);
  watcher.send(Type::keyRelease, kLShift);
  watcher.send(Type::keyRelease, kLAlt);
  watcher.send(Type::keyRelease, kLCtrl);
  watcher.send(Type::buttonPress, 1);
  EXPECT_EQ(calls, (Calls{"asrDown", "asrUp", "traDown", "traUp", "capture", "dropDown"}));
  core.loop.runUntilIdle();
  std::size_t captureLogs = 0;
  for (const auto& log : core.logs()) captureLogs += log.message == "打开截图功能";
  EXPECT_EQ(captureLogs, 1u);
}

TEST_F(KeyboardListenerTest, ALostConnectionReleasesTheHeldVoiceKeysOnce) {
  auto keys = listener();
  watcher.send(Type::keyPress, kF20);
  watcher.send(Type::keyPress, kF19);
  watcher.send(Type::keyPress, kLCtrl);
  watcher.send(Type::connectionLost);
  watcher.send(Type::connectionLost);
  EXPECT_EQ(calls, (Calls{"asrDown", "traDown", "asrUp", "traUp"}));
  calls.clear();
  // After the reconnection the Control that was held counts no more, and the next press works.
  watcher.send(Type::keyPress, kLAlt);
  watcher.tap(kX);
  watcher.send(Type::keyRelease, kLAlt);
  watcher.tap(kF20);
  EXPECT_EQ(calls, (Calls{"asrDown", "asrUp"}));
}

TEST_F(KeyboardListenerTest, RemovingTheMonitorsReleasesAHeldKeyAndStopsTheWatcher) {
  auto keys = listener();
  watcher.send(Type::keyPress, kF20);
  keys->remove();
  EXPECT_EQ(calls, (Calls{"asrDown", "asrUp"}));
  EXPECT_EQ(watcher.stops, 1);
  keys.reset();
  EXPECT_EQ(watcher.stops, 1);  // not stopped twice
}

TEST_F(KeyboardListenerTest, ChosenVoiceKeysApplyFromTheNextPress) {
  auto keys = listener();
  config.setConfig("voice_key_asr", "RightCtrl");
  config.setConfig("voice_key_tra", "Pause");
  watcher.tap(kF20);  // no voice key now
  watcher.tap(kRCtrl);
  watcher.tap(kPause);
  EXPECT_EQ(calls, (Calls{"asrDown", "asrUp", "traDown", "traUp"}));
  calls.clear();
  // A change while the key is held: its release still ends the function.
  watcher.send(Type::keyPress, kRCtrl);
  config.setConfig("voice_key_asr", "F20");
  watcher.tap(kF19);  // pressed while the other is held: read with the old choice
  watcher.send(Type::keyRelease, kRCtrl);
  watcher.tap(kF20);
  EXPECT_EQ(calls, (Calls{"asrDown", "asrUp", "asrDown", "asrUp"}));
}

TEST_F(KeyboardListenerTest, WaylandSessionsAreToldOnce) {
  struct Case {
    KeyListener::Session session;
    std::size_t toasts;
  };
  const std::vector<Case> cases = {
      {{std::string("wayland"), std::nullopt}, 1},
      {{std::string("x11"), std::string("wayland-0")}, 1},
      {{std::string("x11"), std::nullopt}, 0},
      {{std::nullopt, std::nullopt}, 0},
  };
  for (const Case& c : cases) {
    const std::size_t before = toasts();
    auto keys = listener(c.session);
    keys->install();  // a second install changes nothing
    core.loop.runUntilIdle();
    EXPECT_EQ(toasts() - before, c.toasts) << c.session.sessionType.value_or("-");
    EXPECT_EQ(watcher.starts, 1);
    watcher.starts = 0;
  }
}

TEST_F(KeyboardListenerTest, TheChoiceStoredByAnEarlierRunIsUsed) {
  std::ofstream(dir.file("stored.json")) << R"({"voice_key_tra": "ScrollLock"})";
  QvConfig stored(dir.file("stored.json"));
  KeyListener::Actions a;
  a.traDown = [this] { calls.push_back("traDown"); };
  KeyListener keys(watcher, stored, a, {});
  keys.install();
  watcher.tap(kF19);
  EXPECT_TRUE(calls.empty());
  watcher.tap(78);  // Scroll Lock
  EXPECT_EQ(calls, (Calls{"traDown"}));
}

// The controller's voice-key entry points reach the device manager, and do nothing without one.
TEST(KeyboardControllerTest, VoiceKeysReachTheDeviceManager) {
  for (const bool withManager : {true, false}) {
    testsupport::CoreFixture core;
    testsupport::TempDir dir;
    QvConfig config(dir.file("settings.json"));
    CallLog log;
    FakeShell shell(log);
    FakeFactory factory(log, core.center);
    factory.withDeviceManager = withManager;
    AppDelegate delegate(core.loop, core.center, config, shell, factory);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(log.has("keys: install")) << "initListener installs the monitors";
    log.calls.clear();
    delegate.asrDown();
    delegate.asrUp();
    delegate.traDown();
    delegate.traUp();
    const std::vector<std::string> expected =
        withManager ? std::vector<std::string>{"c1AsrDown", "c1AsrUp", "c1TraDown", "c1TraUp"}
                    : std::vector<std::string>{};
    EXPECT_EQ(log.calls, expected) << withManager;
  }
}
