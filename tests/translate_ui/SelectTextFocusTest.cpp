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
#include "translate/ui/SelectTextWindow.h"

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

TEST(SelectTextFocus, ShowsBesideThePointerWithoutTakingTheFocus) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "Xvfb with openbox did not start";
  ::setenv("DISPLAY", desktop.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  testsupport::qtApp();
  testsupport::TempDir dir;

  ChildProcess target({TESSALY_XTARGET, "--out", dir.file("typed.txt"), "--select", "hello"},
                      {"DISPLAY=" + desktop.display()});
  ASSERT_NE(target.waitFor("READY", 0, std::chrono::seconds(20)), std::string::npos);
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
  SelectTextWindow window;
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

}  // namespace
