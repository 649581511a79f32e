// The select-text window on a desktop with a window manager (openbox), beside a focused X client
// that stands for the application whose text was selected: the window shows above it, beside
// the pointer, and neither showing it nor clicking into it takes the focus from that client.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "CoreFixture.h"
#include "DesktopSession.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "platform/linux/XInputKeyWatcher.h"
#include "platform/qt/QtLoop.h"
#include "translate/ui/SelectTextWindowWidget.h"
// Xlib last: its macros (None, Bool) clash with Qt's and gtest's names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace {

using testsupport::DesktopSession;

struct NoPasteboard : platform::Pasteboard {
  void setString(const std::string& utf8) override { text = utf8; }
  std::optional<std::string> string() const override { return text; }
  std::optional<std::string> text;
};

bool waitFor(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return condition();
}

// Gives a late activation (Qt defers one until the window is mapped) time to happen.
void settle() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 500) {
    QApplication::sync();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// One desktop and one QApplication on it for the whole program: Qt cannot move to another
// display.
class SelectTextFocus : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (session()) return;
    session() = std::make_unique<DesktopSession>();
    if (!session()->ready()) return;
    ::setenv("DISPLAY", session()->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    testsupport::qtApp();
  }
  static std::unique_ptr<DesktopSession>& session() {
    static std::unique_ptr<DesktopSession> desktop;
    return desktop;
  }
  void SetUp() override {
    ASSERT_TRUE(session() && session()->ready()) << "Xvfb with openbox did not start";
  }

  DesktopSession& desktop = *session();
  testsupport::TempDir dir;
};

TEST_F(SelectTextFocus, ShowsBesideThePointerWithoutTakingTheFocus) {
  ChildProcess target({TESSALY_XTARGET, "--out", dir.file("typed.txt"), "--select", "hello"},
                      {"DISPLAY=" + desktop.display()});
  ASSERT_NE(target.waitFor("READY", 0, std::chrono::seconds(20)), std::string::npos)
      << target.output();
  unsigned long targetWindow = 0;
  ASSERT_TRUE(waitFor([&] {
    targetWindow = desktop.findClient("tessaly-xtarget");
    return targetWindow != 0 && desktop.activeWindow() == targetWindow;
  })) << "the target did not become the active window";
  testsupport::FocusRecorder recorder(desktop.display(), targetWindow);
  ASSERT_TRUE(recorder.watching());

  testsupport::CoreFixture core;
  auto writer = core.loop.queueFactory().makeSerialQueue("writer");
  NoPasteboard pasteboard;
  SelectTextWindowWidget window;
  SelectTextWindowControl control(core.loop, *writer, pasteboard, window);
  window.setControl(&control);
  const QPoint pointer = QCursor::pos();
  control.showProgress();
  control.showResult("Hello", "你好");
  const unsigned long windowId = window.winId();
  ASSERT_TRUE(waitFor([&] { return desktop.viewable(windowId); }));
  settle();
  desktop.click(windowId);  // the user selects in the result
  settle();

  recorder.stop();
  EXPECT_EQ(recorder.losses(), std::vector<std::string>{});
  EXPECT_EQ(desktop.inputFocus(), targetWindow);
  EXPECT_EQ(desktop.activeWindow(), targetWindow);
  EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
  EXPECT_TRUE(desktop.viewable(windowId));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const DesktopRect expected = SelectTextWindowControl::frameNear(
      {pointer.x(), pointer.y()}, {screen.x(), screen.y(), screen.width(), screen.height()});
  EXPECT_EQ(window.pos(), QPoint(expected.x, expected.y));
  EXPECT_TRUE(screen.contains(window.frameGeometry()));
}

// Presses Escape on the desktop (it goes to the focused target) until the condition holds.
bool pressEscapeUntil(const std::string& display, const std::function<bool()>& condition) {
  Display* sender = XOpenDisplay(display.c_str());
  if (!sender) return false;
  // The watcher starts when the window shows; keys pressed before it listens are not seen.
  const bool held = waitFor([&] {
    XTestFakeKeyEvent(sender, SelectTextWindowControl::kEscapeKeycode, True, CurrentTime);
    XTestFakeKeyEvent(sender, SelectTextWindowControl::kEscapeKeycode, False, CurrentTime);
    XSync(sender, False);
    for (int i = 0; i < 10 && !condition(); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  });
  XCloseDisplay(sender);
  return held;
}

TEST_F(SelectTextFocus, EscapeOrAClickOnTheApplicationClosesItAndTheFocusStays) {
  ChildProcess target({TESSALY_XTARGET, "--out", dir.file("typed.txt")},
                      {"DISPLAY=" + desktop.display()});
  ASSERT_NE(target.waitFor("READY", 0, std::chrono::seconds(20)), std::string::npos)
      << target.output();
  unsigned long targetWindow = 0;
  ASSERT_TRUE(waitFor([&] {
    targetWindow = desktop.findClient("tessaly-xtarget");
    return targetWindow != 0 && desktop.activeWindow() == targetWindow;
  }));

  testsupport::CoreFixture core;
  platform::QtLoop main;
  auto writer = core.loop.queueFactory().makeSerialQueue("writer");
  platform::XInputKeyWatcher watcher(main, desktop.display());
  NoPasteboard pasteboard;
  SelectTextWindowWidget window;
  SelectTextWindowControl control(main, *writer, pasteboard, window,
                                  SelectTextWindowControl::defaultWrite(), &watcher);
  window.setControl(&control);

  control.showProgress();
  ASSERT_TRUE(waitFor([&] { return desktop.viewable(window.winId()); }));
  EXPECT_TRUE(pressEscapeUntil(desktop.display(), [&] { return window.isHidden(); }))
      << "Escape did not close the window";
  EXPECT_EQ(control.state(), SelectTextWindowControl::State::Hidden);

  control.showResult("Hello", "你好");
  EXPECT_TRUE(window.isHidden()) << "only a new start shows it again";
  control.showProgress();
  ASSERT_TRUE(waitFor([&] { return desktop.viewable(window.winId()); }));
  // A click into the user's application, away from the window.
  EXPECT_TRUE(waitFor([&] {
    desktop.click(targetWindow);
    for (int i = 0; i < 10 && !window.isHidden(); ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return window.isHidden();
  })) << "a click elsewhere did not close the window";
  settle();
  EXPECT_EQ(desktop.inputFocus(), targetWindow);
  EXPECT_EQ(desktop.activeWindow(), targetWindow);
}

}  // namespace
