// The timer rules every loop shares, checked on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManualLoop.h"

using testsupport::ManualLoop;

TEST(LoopTimers, RepeatingTimerFiresAtOnceThenEveryInterval) {
  ManualLoop loop;
  std::vector<int64_t> ticks;
  const int64_t start = loop.nowMs();
  auto handle = loop.repeat(1000, [&] { ticks.push_back(loop.nowMs() - start); });
  loop.runUntilIdle();
  EXPECT_EQ(ticks, (std::vector<int64_t>{0}));
  loop.advance(3500);
  EXPECT_EQ(ticks, (std::vector<int64_t>{0, 1000, 2000, 3000}));
  handle.cancel();
  loop.advance(5000);
  EXPECT_EQ(ticks.size(), 4u);
}

TEST(LoopTimers, TimerCancelledFromItsOwnTickStops) {
  ManualLoop loop;
  int count = 0;
  platform::TimerHandle handle;
  handle = loop.repeat(10, [&] {
    if (++count == 3) handle.cancel();
  });
  loop.advance(1000);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(LoopTimers, DelayedCallRearmKeepsOnlyTheLast) {
  ManualLoop loop;
  platform::DelayedCall call(loop);
  std::vector<int64_t> fired;
  const int64_t start = loop.nowMs();
  for (int i = 0; i < 5; ++i) {
    call.schedule(400, [&] { fired.push_back(loop.nowMs() - start); });
    loop.advance(100);
  }
  EXPECT_TRUE(call.isPending());
  loop.advance(1000);
  EXPECT_EQ(fired, (std::vector<int64_t>{800}));  // 400 ms after the fifth, posted at 400
  EXPECT_FALSE(call.isPending());
}

TEST(LoopTimers, SameDueTimeRunsInPostingOrderAndPostedWorkRunsBeforeLaterTimers) {
  ManualLoop loop;
  std::string order;
  loop.postDelayed(10, [&] { order += 'b'; });
  loop.postDelayed(5, [&] {
    order += 'a';
    loop.post([&] { order += 'x'; });
  });
  loop.postDelayed(10, [&] { order += 'c'; });
  loop.advance(10);
  EXPECT_EQ(order, "axbc");
}

TEST(LoopTimers, SerialQueuesShareTheVirtualTimeline) {
  ManualLoop loop;
  auto queue = loop.queueFactory().makeSerialQueue("status");
  std::string order;
  queue->postDelayed(20, [&] { order += "queue20 "; });
  loop.postDelayed(10, [&] { order += "main10 "; });
  loop.postDelayed(30, [&] { order += "main30"; });
  loop.advance(30);
  EXPECT_EQ(order, "main10 queue20 main30");
}
