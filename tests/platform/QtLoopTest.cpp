// The Qt main loop: tasks posted from other threads run on the GUI thread, timers can be cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <thread>

#include "QtTestApp.h"
#include "platform/qt/QtLoop.h"

TEST(QtLoop, PostFromAnotherThreadRunsOnTheLoopThreadAndTimersCancel) {
  QCoreApplication& app = testsupport::qtApp();
  platform::QtLoop loop;
  bool ranOnLoopThread = false;
  int cancelledRuns = 0;
  int ticks = 0;

  auto cancelled = loop.postDelayed(10, [&] { ++cancelledRuns; });
  cancelled.cancel();
  platform::TimerHandle timer;
  timer = loop.repeat(5, [&] {
    if (++ticks == 3) timer.cancel();
  });
  std::thread other([&] {
    loop.postDelayed(60, [&] {
      ranOnLoopThread = loop.runsOnCurrentThread();
      QCoreApplication::quit();
    });
  });
  QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(2); });  // guard against a hang
  EXPECT_EQ(app.exec(), 0);
  other.join();
  EXPECT_TRUE(ranOnLoopThread);
  EXPECT_EQ(cancelledRuns, 0);
  EXPECT_EQ(ticks, 3);
}
