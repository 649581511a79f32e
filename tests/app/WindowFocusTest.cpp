// The shell's windows on a desktop with a window manager (openbox), beside a focused X client that
// stands for the application the user is typing into: a toast shows above it without taking the
// focus; only the user's own request brings the main window to the front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "CoreFixture.h"
#include "DesktopSession.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PageFrame.h"
#include "app/ui/QtCollaboratorFactory.h"
#include "core/QvConfig.h"

namespace {

using testsupport::DesktopSession;

// One desktop and one QApplication on it for the whole program.
class DesktopFocus : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (desktop()) return;
    desktop() = std::make_unique<DesktopSession>();
    if (!desktop()->ready()) return;
    ::setenv("DISPLAY", desktop()->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    testsupport::qtApp();
  }
  static std::unique_ptr<DesktopSession>& desktop() {
    static std::unique_ptr<DesktopSession> session;
    return session;
  }

  void SetUp() override {
    ASSERT_TRUE(desktop() && desktop()->ready()) << "Xvfb with openbox did not start";
  }

  // Starts the target and waits until the window manager has made it the active window.
  unsigned long startTarget(std::unique_ptr<ChildProcess>& target) {
    target = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_XTARGET, "--out", dir.file("typed.txt")},
        std::vector<std::string>{"DISPLAY=" + desktop()->display()});
    if (target->waitFor("READY", 0, std::chrono::seconds(20)) == std::string::npos) return 0;
    unsigned long window = 0;
    waitFor([&] {
      window = desktop()->findClient("tessaly-xtarget");
      return window != 0 && desktop()->activeWindow() == window;
    });
    return window;
  }

  // Processes Qt's events until the condition holds (at most ten seconds).
  static bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
  }
  // Gives a late activation (Qt defers one until the window is mapped) time to happen.
  static void settle() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) {
      QApplication::sync();
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  testsupport::TempDir dir;
};

// The real shell and collaborators around a controller on virtual time.
struct Shell {
  explicit Shell(const testsupport::TempDir& dir)
      : config(dir.file("settings.json")),
        view(
            [](int type, QWidget* parent) -> PageView* {
              return new PlaceholderPage(QString::number(type), "", parent);
            },
            {[this](const std::string& t) { controller->ItemClick(t); }, [] {}, [] {}, [] {}}),
        factory(core.center, [this] { return view.window(); }),
        controller(std::make_unique<AppDelegate>(core.loop, core.center, config, view, factory)) {
    controller->applicationDidFinishLaunching();
  }
  QWidget* toast() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "toastWindow") return w;
    }
    return nullptr;
  }
  testsupport::CoreFixture core;
  QvConfig config;
  MainWindow view;
  QtCollaboratorFactory factory;
  std::unique_ptr<AppDelegate> controller;
};

}  // namespace

TEST_F(DesktopFocus, ToastsShowAboveTheUsersApplicationWithoutTakingTheFocus) {
  std::unique_ptr<ChildProcess> target;
  const unsigned long targetWindow = startTarget(target);
  ASSERT_NE(targetWindow, 0u) << "the target did not become the active window";
  testsupport::FocusRecorder recorder(desktop()->display(), targetWindow);
  ASSERT_TRUE(recorder.watching());

  Shell shell(dir);
  shell.core.center.post("show_toast", std::string("固件版本更新失败，请稍后重试..."));
  QWidget* toast = shell.toast();
  ASSERT_NE(toast, nullptr);
  const unsigned long toastWindow = toast->winId();
  ASSERT_TRUE(waitFor([&] { return desktop()->viewable(toastWindow); }));
  settle();
  // A second message while the first is still up replaces it in the same window.
  shell.core.center.post("show_toast", std::string("固件版本更新成功"));
  settle();

  recorder.stop();
  EXPECT_EQ(recorder.losses(), std::vector<std::string>{});
  EXPECT_EQ(desktop()->inputFocus(), targetWindow);
  EXPECT_EQ(desktop()->activeWindow(), targetWindow);
  EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
  EXPECT_TRUE(desktop()->viewable(toastWindow));
  EXPECT_TRUE(desktop()->stackedAbove(toastWindow, targetWindow)) << "the toast is hidden";
}

TEST_F(DesktopFocus, TheUsersRequestBringsTheMainWindowToTheFront) {
  std::unique_ptr<ChildProcess> target;
  const unsigned long targetWindow = startTarget(target);
  ASSERT_NE(targetWindow, 0u) << "the target did not become the active window";
  Shell shell(dir);
  // The user is busy in the target: the window manager refuses activations not made for them.
  desktop()->click(targetWindow);
  // Tray menu "主页": closed, then to the front with the focus. Qt gives a window it shows again
  // a new X window, so the id is read each time.
  shell.controller->toQuorvel();
  unsigned long mainWindow = 0;
  EXPECT_TRUE(waitFor([&] {
    mainWindow = shell.view.window()->winId();
    return desktop()->activeWindow() == mainWindow && desktop()->inputFocus() == mainWindow;
  })) << "active "
      << desktop()->activeWindow() << " focus " << desktop()->inputFocus();
  EXPECT_TRUE(desktop()->stackedAbove(mainWindow, targetWindow));

  // Closed with its frame's button on a desktop without a tray; a second start or --show (the
  // tray icon too) brings it back.
  desktop()->closeWindow(mainWindow);
  ASSERT_TRUE(waitFor([&] { return !desktop()->viewable(mainWindow); }));
  EXPECT_TRUE(shell.controller->applicationShouldHandleReopen(false));
  EXPECT_TRUE(waitFor([&] {
    mainWindow = shell.view.window()->winId();
    return desktop()->viewable(mainWindow) && desktop()->activeWindow() == mainWindow;
  }));
}
