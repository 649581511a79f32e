// The voice windows on a private Xvfb (1280 × 800) beside a focused X client: showing them leaves
// the input focus where it was, and they sit where and as large as they should.
// gtest and Qt first: Xlib defines macros (None, Bool, Status) that clash with their names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <cstdlib>
#include <functional>
#include <memory>

#include "ManualLoop.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "XTargetProcess.h"
#include "XvfbServer.h"
#include "session/QvCorrectWindowControl.h"
#include "session/QvWaveWindowControl.h"
#include "session/ui/QvCorrectWindow.h"
#include "session/ui/QvWaveWindow.h"
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using testsupport::click;
// clang-format on

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// One X server and one QApplication on it for the whole program; each test case runs in its own
// process under ctest, and they share them when the program runs on its own.
class X11Session : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!server()) {
      server() = std::make_unique<testsupport::XvfbServer>();
      if (!server()->running()) return;
      ::setenv("DISPLAY", server()->display().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      testsupport::qtApp();
    }
  }
  static std::unique_ptr<testsupport::XvfbServer>& server() {
    static std::unique_ptr<testsupport::XvfbServer> x;
    return x;
  }

  void SetUp() override {
    ASSERT_TRUE(server() && server()->running()) << "Xvfb did not start";
    display_ = XOpenDisplay(server()->display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  Window inputFocus() {
    Window focus = 0;
    int revert = 0;
    XSync(display_, False);
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  std::string windowName(Window window) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(display_, window, &name) && name) out = name;
    if (name) XFree(name);
    return out;
  }
  bool viewable(QWidget* window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, static_cast<Window>(window->winId()), &attributes)) {
      return false;
    }
    return attributes.map_state == IsViewable;
  }
  // Processes Qt's events until the condition holds (at most five seconds).
  static bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
  }
  // Lets both sides finish what the last requests started: a round trip to the server from Qt's
  // connection and ours, with Qt's events handled in between.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::sync();
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      XSync(display_, False);
    }
  }
  // Where the X server has the window: position on the root window and size.
  QRect serverGeometry(QWidget* window) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display_, static_cast<Window>(window->winId()), &root, &x, &y, &width, &height,
                 &border, &depth);
    XTranslateCoordinates(display_, static_cast<Window>(window->winId()), root, 0, 0, &x, &y,
                          &child);
    return QRect(x, y, static_cast<int>(width), static_cast<int>(height));
  }

  Display* display_ = nullptr;
};

struct CountingDelegate : QvVoiceWindowDelegate {
  void useCloseWave() override { ++waveCloses; }
  void useCloseCorrectIcon() override { ++correctCloses; }
  int waveCloses = 0;
  int correctCloses = 0;
};

}  // namespace

TEST_F(X11Session, ShowingTheWindowsLeavesTheFocusWithTheTarget) {
  testsupport::TempDir dir;
  testsupport::XTargetProcess target(TESSALY_XTARGET, server()->display(), dir.file("typed.txt"));
  ASSERT_TRUE(target.ready()) << "the target window did not get the focus";
  const Window focused = inputFocus();
  ASSERT_EQ(windowName(focused), "tessaly-xtarget");

  testsupport::ManualLoop loop;
  QvWaveWindow waveWindow;
  QvWaveWindowControl wave(loop, waveWindow);
  wave.clearData();
  wave.show();
  ASSERT_TRUE(waitFor([&] { return viewable(&waveWindow); }));
  wave.addVolume(70);
  loop.advance(50);
  settle();
  EXPECT_EQ(inputFocus(), focused);

  QvCorrectWindow correctWindow;
  QvCorrectWindowControl correct(loop, correctWindow);
  correct.show();
  ASSERT_TRUE(waitFor([&] { return viewable(&correctWindow); }));
  correct.setText("今天天气很好");
  loop.runUntilIdle();
  settle();
  EXPECT_EQ(inputFocus(), focused);
  EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);  // nor did Qt make either window active

  // Hiding and showing again, as every new utterance does.
  wave.hidden();
  correct.hidden();
  settle();
  wave.show();
  correct.show();
  ASSERT_TRUE(waitFor([&] { return viewable(&waveWindow) && viewable(&correctWindow); }));
  settle();
  EXPECT_EQ(inputFocus(), focused);

  // The check itself sees a focus change: an ordinary window that activates itself takes it.
  QWidget ordinary;
  ordinary.resize(100, 100);
  ordinary.show();
  ordinary.activateWindow();
  EXPECT_TRUE(waitFor([&] { return inputFocus() != focused; }));
}

TEST_F(X11Session, VolumeBarWindowPlaceSizeAndCloseButton) {
  testsupport::ManualLoop loop;
  QvWaveWindow window;
  QvWaveWindowControl control(loop, window);
  CountingDelegate delegate;
  control.setDelegate(&delegate);
  control.show();
  ASSERT_TRUE(waitFor([&] { return viewable(&window); }));
  settle();
  // (screen width - 320, 132) from the bottom left is y = 800 - 132 - 58 from the top.
  const QRect expected(kScreenWidth - 320, kScreenHeight - 132 - 58, 200, 58);
  EXPECT_EQ(window.geometry(), expected);
  EXPECT_EQ(serverGeometry(&window), expected);
  EXPECT_EQ(window.closeButton()->geometry(), QRect(180, 2, 20, 20));
  EXPECT_EQ(window.waveView()->size(), QSize(136, 40));
  // The graph draws what the controller computes: 20 bars, the newest at the right.
  for (double level : {30.0, 60.0, 90.0}) control.addVolume(level);
  loop.advance(50);
  ASSERT_EQ(window.waveView()->bars().size(), 20u);
  EXPECT_GT(window.waveView()->bars().back().size.height, window.waveView()->bars()[0].size.height);
  click(window.closeButton());
  EXPECT_EQ(delegate.waveCloses, 1);
  EXPECT_EQ(delegate.correctCloses, 0);
  control.hidden();
  EXPECT_TRUE(waitFor([&] { return !viewable(&window); }));
}

TEST_F(X11Session, CorrectionWindowGrowsWithShortAndLongTexts) {
  testsupport::ManualLoop loop;
  QvCorrectWindow window;
  QvCorrectWindowControl control(loop, window);
  CountingDelegate delegate;
  control.setDelegate(&delegate);
  control.show();
  ASSERT_TRUE(waitFor([&] { return viewable(&window); }));
  settle();
  const int top = kScreenHeight - 132 - 48;
  EXPECT_EQ(serverGeometry(&window), QRect(kScreenWidth - 680, top, 64, 48));
  EXPECT_EQ(window.closeButton()->geometry(), QRect(40, 0, 20, 20));

  const std::string shortText = "你好 hello";
  const double w = window.textWidth(shortText);
  ASSERT_GT(w, 20);
  ASSERT_LT(w, 300);
  control.setText(shortText);
  loop.runUntilIdle();
  settle();
  const int shortWidth = qRound(w + 10 + 66);
  EXPECT_EQ(serverGeometry(&window), QRect(kScreenWidth - 680, top, shortWidth, 48));
  ASSERT_NE(window.textField(), nullptr);
  EXPECT_EQ(window.textField()->text(), QString::fromStdString(shortText));
  EXPECT_EQ(window.textField()->width(), qRound(w + 10));
  EXPECT_EQ(window.textHolder()->geometry(), QRect(36, 8, qRound(w + 10 + 16), 40));
  EXPECT_EQ(window.closeButton()->geometry().x(), shortWidth - 28);

  std::string longText;
  for (int i = 0; i < 8; ++i) longText += "今天天气很好，我们一起去公园散步吧。";
  ASSERT_GT(window.textWidth(longText), 600);
  control.setText(longText);
  loop.runUntilIdle();
  settle();
  EXPECT_EQ(serverGeometry(&window), QRect(kScreenWidth - 680, top, 666, 48));
  EXPECT_EQ(window.textField()->width(), 600);
  // Too wide for the field: its end shows, the words being spoken.
  EXPECT_TRUE(window.textField()->text().endsWith(QString::fromUtf8("一起去公园散步吧。")))
      << window.textField()->text().toStdString();
  EXPECT_EQ(window.closeButton()->geometry().x(), 666 - 28);
  click(window.closeButton());
  EXPECT_EQ(delegate.correctCloses, 1);

  control.hidden();
  EXPECT_TRUE(waitFor([&] { return !viewable(&window); }));
  EXPECT_EQ(window.textHolder(), nullptr);
}
