// The select-text window's controller without a window: what each kind of result shows, where
// the window goes beside the pointer, copy and save with their logs, and a failed save reported.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "CoreFixture.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "translate/window/SelectTextWindowControl.h"

namespace {

using testsupport::readFile;

using Tone = SelectTextWindowView::Tone;
using State = SelectTextWindowControl::State;

// The manual loop, answering "is this the main thread?" truthfully for a thread of the test.
class MainThreadLoop final : public platform::Loop {
 public:
  // Tasks go straight to the wrapped manual loop. runsOnCurrentThread is true only on the thread
  // that built this object, so a std::thread started by a test sees false.
  explicit MainThreadLoop(platform::Loop& inner) : inner_(inner) {}
  void post(platform::Task task) override { inner_.post(std::move(task)); }
  bool runsOnCurrentThread() const override { return std::this_thread::get_id() == owner_; }

 protected:
  // Delayed work lands on the same manual loop, so runUntilIdle drives it too.
  void schedule(int64_t delayMs, platform::Task task) override {
    inner_.postDelayed(delayMs, std::move(task));
  }

 private:
  platform::Loop& inner_;
  std::thread::id owner_ = std::this_thread::get_id();
};

// A desktop key watcher the test drives by hand.
struct FakeDesktop : platform::GlobalKeys {
  // The handler is kept until stop() clears it, and press does nothing without one. So presses
  // after the window closes are ignored. starts counts every start, to show that watching restarts
  // once per showing.
  void start(Handler h, Problem) override {
    handler = std::move(h);
    ++starts;
  }
  void stop() override { handler = nullptr; }
  void press(Event::Type type, uint32_t code) {
    if (handler) handler({type, code});
  }
  Handler handler;
  int starts = 0;
};

// writes counts setString calls, so tests can show that a failed copy never touches the
// pasteboard.
struct FakePasteboard : platform::Pasteboard {
  void setString(const std::string& utf8) override {
    text = utf8;
    ++writes;
  }
  std::optional<std::string> string() const override { return text; }
  std::optional<std::string> text;
  int writes = 0;
};

// Picks the screen holding the point using half-open ranges: x 1920 belongs to the second screen.
// A point on no screen falls back to the first.
struct FakeWindow : SelectTextWindowView {
  DesktopPoint pointer() const override { return mouse; }
  DesktopRect screenAreaAt(DesktopPoint point) const override {
    for (const auto& s : screens) {
      if (point.x >= s.x && point.x < s.x + s.width && point.y >= s.y && point.y < s.y + s.height)
        return s;
    }
    return screens.front();
  }
  void showText(const std::string& t, Tone tn) override {
    text = t;
    tone = tn;
  }
  void showAt(DesktopRect f) override {
    placed = f;
    ++shows;
    visible = true;
  }
  // Before any showAt this is a default-constructed rect.
  DesktopRect frame() const override { return placed.value_or(DesktopRect{}); }
  // onHide lets a test feed closed() back to the control, as a real window would when it hides.
  void hideWindow() override {
    visible = false;
    if (onHide) onHide();
  }
  void showNotice(const std::string& t) override { notices.push_back(t); }
  // The callback is kept so the test decides when to answer, and with a path or std::nullopt for a
  // cancel.
  void askSavePath(const std::string& name, PathChosen done) override {
    proposed = name;
    pendingSave = std::move(done);
  }

  DesktopPoint mouse{100, 100};
  // Two screens side by side: 1920x1080 at the origin and 1280x1024 to its right, so the second is
  // shorter.
  std::vector<DesktopRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  std::string text;
  std::optional<Tone> tone;
  std::optional<DesktopRect> placed;
  bool visible = false;
  std::function<void()> onHide;
  int shows = 0;
  std::vector<std::string> notices;
  std::string proposed;
  PathChosen pendingSave;
};

class SelectTextWindowTest : public testing::Test {
 protected:
  // Members are built in declaration order, so writer and main exist before control takes
  // references to them.
  SelectTextWindowTest()
      : writer(core.loop.queueFactory().makeSerialQueue("writer")),
        main(core.loop),
        control(main, *writer, pasteboard, window) {}

  // Drains the loop so logs posted to the writer queue arrive, then clears core.posted. Each call
  // therefore returns only entries since the last call, which the copy test relies on to see one
  // entry per click.
  std::vector<std::pair<int64_t, std::string>> takeLogs() {
    core.loop.runUntilIdle();
    std::vector<std::pair<int64_t, std::string>> out;
    for (const auto& log : core.logs()) out.emplace_back(log.type, log.message);
    core.posted.clear();
    return out;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  std::shared_ptr<platform::Loop> writer;
  FakePasteboard pasteboard;
  FakeWindow window;
  MainThreadLoop main;
  SelectTextWindowControl control;
};

using Logs = std::vector<std::pair<int64_t, std::string>>;

// Only showProgress calls showAt. The mouse moves 10 px before every setData, yet the show count
// stays the same. A translation is passed only for kind 1, which ends the loop, so it is what
// stays shown.
TEST_F(SelectTextWindowTest, EachKindShowsItsLineAndOnlyTheStartMovesTheWindow) {
  struct Case {
    int type;
    const char* text;
    Tone tone;
    State state;
  };
  const Case cases[] = {
      {2, "划词不能为空", Tone::Error, State::Error},
      {3, "划词翻译划词文本字数过长", Tone::Error, State::Error},
      {4, "翻译引擎错误", Tone::Error, State::Error},
      {5, "翻译超时", Tone::Error, State::Error},
      {1, "hello", Tone::Result, State::Result},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    control.showProgress();
    EXPECT_EQ(window.text, "正在翻译，请稍后...");
    EXPECT_EQ(window.tone, Tone::Progress);
    EXPECT_EQ(control.state(), State::Progress);
    const int shows = window.shows;
    window.mouse = {window.mouse.x + 10, window.mouse.y};
    control.setData("你好", c.type == 1 ? "hello" : "", c.type);
    EXPECT_EQ(window.text, c.text);
    EXPECT_EQ(window.tone, c.tone);
    EXPECT_EQ(control.state(), c.state);
    EXPECT_EQ(window.shows, shows);  // the window stays where the start put it
  }
  EXPECT_EQ(control.translated(), "hello");
  EXPECT_EQ(control.original(), "你好");

  // An unknown kind only forgets the shown translation.
  control.setData("a", "b", 7);
  EXPECT_EQ(window.text, "hello");
  EXPECT_EQ(control.translated(), "");
}

// closed() during progress keeps the state Hidden. The late result is still stored, but the window
// is not shown a second time.
TEST_F(SelectTextWindowTest, ResultAfterTheUserClosedTheWindowDoesNotBringItBack) {
  control.showProgress();
  control.closed();
  control.showResult("late", "迟到");
  EXPECT_EQ(control.state(), State::Hidden);
  EXPECT_EQ(window.shows, 1);
  EXPECT_EQ(control.translated(), "late");  // copy still has it
}

// The 480x320 frame sits 24 px right of the pointer at the pointer's height, clamped inside the
// pointer's screen. For {1800,500}, 1824+480 exceeds 1920, so x becomes 1920-480=1440. On the
// second screen {3100,1000} gives x 3200-480=2720 and y 1024-320=704.
TEST_F(SelectTextWindowTest, FrameSitsRightOfThePointerInsideThePointersScreen) {
  struct Case {
    const char* what;
    DesktopPoint pointer;
    DesktopRect expected;
  };
  const Case cases[] = {
      {"room everywhere", {100, 100}, {124, 100, 480, 320}},
      {"right edge of the first screen", {1800, 500}, {1440, 500, 480, 320}},
      {"bottom edge", {300, 1000}, {324, 760, 480, 320}},
      {"second screen, its own right and bottom", {3100, 1000}, {2720, 704, 480, 320}},
      {"second screen, near its left edge", {1925, 10}, {1949, 10, 480, 320}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.mouse = c.pointer;
    control.showProgress();
    EXPECT_EQ(window.placed, c.expected);
  }
  // A screen smaller than the window keeps its top-left corner on that screen.
  EXPECT_EQ(SelectTextWindowControl::frameNear({50, 50}, {0, 0, 400, 300}),
            (DesktopRect{0, 0, 480, 320}));
}

// A start while visible still re-places the window: the pointer at 600 gives x 624.
TEST_F(SelectTextWindowTest, EveryStartMovesTheWindowEvenWhenShown) {
  control.showProgress();
  window.mouse = {600, 400};
  control.showProgress();
  EXPECT_EQ(window.shows, 2);
  EXPECT_EQ(window.placed, (DesktopRect{624, 400, 480, 320}));
}

// Kinds 0, 2 and 5 leave the translation empty, so each copy logs failure type 15. Success writes
// the pasteboard, shows one notice and logs type 16.
TEST_F(SelectTextWindowTest, CopyPutsTheTranslationOnTheClipboardOnlyWhenThereIsOne) {
  for (int type : {0, 2, 5}) {
    control.setData("", "", type);
    control.copyClick();
    EXPECT_EQ(takeLogs(), (Logs{{15, "翻译文本为空，复制失败"}}));
  }
  control.showResult("", "原文");  // an empty translation is nothing to copy either
  control.copyClick();
  EXPECT_EQ(takeLogs(), (Logs{{15, "翻译文本为空，复制失败"}}));
  EXPECT_EQ(pasteboard.writes, 0);
  EXPECT_TRUE(window.notices.empty());

  control.showResult("Good morning", "早上好");
  control.copyClick();
  EXPECT_EQ(pasteboard.text, "Good morning");
  EXPECT_EQ(window.notices, std::vector<std::string>{"复制成功"});
  EXPECT_EQ(takeLogs(), (Logs{{16, "划词翻译文本复制成功"}}));
}

// The text is fixed at the click. The progress started before the path is chosen does not change
// what gets written.
TEST_F(SelectTextWindowTest, SaveWritesTheTextThatWasShownWhenClicked) {
  control.saveClick();
  EXPECT_EQ(takeLogs(), (Logs{{15, "翻译文本为空，保存失败"}}));
  EXPECT_FALSE(window.pendingSave);

  control.showResult("第一句", "first");
  control.saveClick();
  ASSERT_TRUE(window.pendingSave);
  EXPECT_EQ(window.proposed.substr(window.proposed.size() - 4), ".txt");
  control.showProgress();  // a new translation starts while the panel is open
  const std::string path = dir.file("out.txt");
  window.pendingSave(path);
  EXPECT_EQ(takeLogs(), (Logs{{16, "划词翻译文本保存成功"}}));
  EXPECT_EQ(readFile(path), "第一句");
}

TEST_F(SelectTextWindowTest, CancelledSaveWritesAndLogsNothing) {
  control.showResult("text", "原文");
  control.saveClick();
  window.pendingSave(std::nullopt);
  EXPECT_EQ(takeLogs(), Logs{});
  EXPECT_TRUE(window.notices.empty());
}

// Creating a directory under a regular file always fails. The type 15 log names the path, and the
// window shows a notice with the failure prefix.
TEST_F(SelectTextWindowTest, FailedSaveIsToldInTheWindowAndLogged) {
  control.showResult("text", "原文");
  control.saveClick();
  // A folder that is a file: no write can succeed there, not even as root.
  std::ofstream(dir.file("plain-file")) << "x";
  const std::string path = dir.file("plain-file/out.txt");
  window.pendingSave(path);
  const Logs logs = takeLogs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].first, 15);
  EXPECT_NE(logs[0].second.find("划词翻译文本保存失败"), std::string::npos);
  EXPECT_NE(logs[0].second.find(path), std::string::npos);
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].rfind("保存失败：", 0), 0u);
}

// The control runs on core.loop directly, and the key watcher is the hand-driven fake.
TEST(SelectTextWindowClose, EscapeOrAClickOutsideClosesItWhileItShows) {
  using Type = platform::GlobalKeys::Event::Type;
  testsupport::CoreFixture core;
  auto writer = core.loop.queueFactory().makeSerialQueue("writer");
  FakePasteboard pasteboard;
  FakeWindow window;
  FakeDesktop desktop;
  SelectTextWindowControl control(core.loop, *writer, pasteboard, window,
                                  SelectTextWindowControl::defaultWrite(), &desktop);
  window.onHide = [&] { control.closed(); };
  EXPECT_FALSE(desktop.handler);  // nothing watched while hidden

  window.mouse = {100, 100};
  // The window spans x 124 to 603 and y 100 to 419 inclusive. So {603,419} is inside, {123,200} is
  // just left of it and {200,420} is just below it.
  control.showProgress();  // the window at 124,100 480x320
  ASSERT_TRUE(desktop.handler);
  struct Case {
    const char* what;
    Type type;
    uint32_t code;
    DesktopPoint pointer;
    bool closes;
  };
  const Case cases[] = {
      {"another key", Type::keyPress, 38, {100, 100}, false},
      {"Escape released", Type::keyRelease, 9, {100, 100}, false},
      {"click on the window", Type::buttonPress, 1, {130, 110}, false},
      {"click on its far corner", Type::buttonPress, 3, {603, 419}, false},
      {"Escape", Type::keyPress, 9, {130, 110}, true},
      {"click left of it", Type::buttonPress, 1, {123, 200}, true},
      {"click below it", Type::buttonPress, 1, {200, 420}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting while shown does not restart watching; starting after a close does.
    control.showProgress();
    ASSERT_TRUE(window.visible);
    window.mouse = c.pointer;
    desktop.press(c.type, c.code);
    EXPECT_EQ(window.visible, !c.closes);
    EXPECT_EQ(control.state() == State::Hidden, c.closes);
    EXPECT_EQ(desktop.handler == nullptr, c.closes);  // watching stops with the window
    // Resetting the pointer keeps the next start placing the window at 124,100, so the hit tests
    // stay valid.
    window.mouse = {100, 100};
  }
  // Three starts: the first show, then one after the Escape close and one after the click-left
  // close.
  EXPECT_EQ(desktop.starts, 3);  // once per showing, not per start
}

// On the network thread, MainThreadLoop answers "not the main thread", so the result is posted.
// The window changes only once the manual loop runs.
TEST_F(SelectTextWindowTest, ResultFromAnotherThreadIsShownOnTheMainLoop) {
  control.showProgress();
  std::thread network([this] { control.showResult("from the network", "原文"); });
  network.join();
  EXPECT_EQ(window.text, "正在翻译，请稍后...");  // nothing touched off the main loop
  core.loop.runUntilIdle();
  EXPECT_EQ(window.text, "from the network");
  EXPECT_EQ(control.state(), State::Result);
}

}  // namespace
