#include "platform/linux/XErrorTrap.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <thread>
#include <vector>

#include "XvfbServer.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// No window has this id: every request about it fails with BadWindow.
constexpr Window kNoWindow = 0x3fffff;

class XErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XInitThreads();
    ASSERT_TRUE(xvfb.running());
  }

  DisplayPtr connect() const {
    return DisplayPtr(XOpenDisplay(xvfb.display().c_str()), XCloseDisplay);
  }

  static void failRequest(Display* display) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, kNoWindow, &attributes);
    XSync(display, False);
  }

  testsupport::XvfbServer xvfb;
};

TEST_F(XErrorTrapTest, AnErrorReachesOnlyTheNewestTrapOnItsOwnConnection) {
  DisplayPtr mine = connect();
  DisplayPtr other = connect();
  ASSERT_TRUE(mine && other);
  platform::XErrorTrap otherTrap(other.get());
  platform::XErrorTrap outer(mine.get());
  {
    platform::XErrorTrap inner(mine.get());
    failRequest(mine.get());
    EXPECT_EQ(inner.error(), BadWindow);
    EXPECT_EQ(outer.error(), 0);
    inner.clear();
    EXPECT_EQ(inner.error(), 0);
    char* name = XGetAtomName(mine.get(), 0x3fffffff);  // no such atom
    if (name) XFree(name);
    EXPECT_EQ(inner.error(), BadAtom);
    failRequest(mine.get());
    EXPECT_EQ(inner.error(), BadAtom) << "the first error is kept";
  }
  failRequest(mine.get());  // the inner trap is gone: the outer one hears it
  EXPECT_EQ(outer.error(), BadWindow);
  EXPECT_EQ(otherTrap.error(), 0);
}

TEST_F(XErrorTrapTest, AnErrorWithoutATrapDoesNotEndTheProcess) {
  platform::XErrorTrap::install();
  DisplayPtr display = connect();
  ASSERT_TRUE(display);
  failRequest(display.get());
  {
    platform::XErrorTrap trap(display.get());
    failRequest(display.get());
    EXPECT_EQ(trap.error(), BadWindow);  // still usable after an error nobody trapped
  }
}

TEST_F(XErrorTrapTest, TrapsOnThreadsOfTheirOwnHearOnlyTheirConnection) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::vector<int> seen(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      DisplayPtr display = connect();
      if (!display) return;
      platform::XErrorTrap trap(display.get());
      int errors = 0;
      for (int round = 0; round < kRounds; ++round) {
        // Odd threads make only good requests: they must never hear the others' errors.
        if (t % 2 == 0) {
          failRequest(display.get());
        } else {
          XNoOp(display.get());
          XSync(display.get(), False);
        }
        errors += trap.error() != 0;
        trap.clear();
      }
      seen[static_cast<std::size_t>(t)] = errors;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(seen[static_cast<std::size_t>(t)], t % 2 == 0 ? kRounds : 0) << "thread " << t;
}

void markLost(Display* /*display*/, void* lost) {
  *static_cast<bool*>(lost) = true;
}

TEST_F(XErrorTrapTest, ALostServerGoesToTheConnectionsExitHandlerNotTheProcessEnd) {
  platform::XErrorTrap::install();
  Display* display = XOpenDisplay(xvfb.display().c_str());
  ASSERT_TRUE(display);
  bool lost = false;
  XSetIOErrorExitHandler(display, markLost, &lost);
  ::kill(xvfb.pid(), SIGKILL);
  for (int i = 0; i < 1000 && !lost; ++i) {
    XNoOp(display);
    XSync(display, False);
  }
  EXPECT_TRUE(lost);
  // A connection whose server is gone is only closed; Xlib knows it is dead.
  XCloseDisplay(display);
}

}  // namespace
