// The std::thread loop with real time: order, timers and hand-over between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/std/StdLoop.h"

using namespace std::chrono_literals;

TEST(StdLoop, RunsPostsInOrderOnItsOwnThread) {
  platform::StdLoop loop;
  loop.start();
  std::vector<int> seen;
  std::promise<bool> done;
  for (int i = 0; i < 100; ++i) loop.post([&seen, i] { seen.push_back(i); });
  loop.post([&] { done.set_value(loop.runsOnCurrentThread()); });
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(result.get());
  EXPECT_FALSE(loop.runsOnCurrentThread());
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(StdLoop, CancelledDelayedCallNeverRunsAndRepeatStops) {
  platform::StdLoop loop;
  loop.start();
  std::atomic<int> cancelledRuns{0};
  std::atomic<int> ticks{0};
  auto handle = loop.postDelayed(50, [&] { ++cancelledRuns; });
  handle.cancel();
  std::promise<void> third;
  // The tick reads the handle on the loop's thread: it may run before the assignment is done.
  std::mutex timerLock;
  platform::TimerHandle timer;
  {
    std::lock_guard lock(timerLock);
    timer = loop.repeat(5, [&] {
      if (++ticks == 3) {
        std::lock_guard tickLock(timerLock);
        timer.cancel();
        third.set_value();
      }
    });
  }
  ASSERT_EQ(third.get_future().wait_for(10s), std::future_status::ready);
  std::promise<void> later;
  loop.postDelayed(80, [&] { later.set_value(); });
  ASSERT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(cancelledRuns.load(), 0);
  EXPECT_EQ(ticks.load(), 3);
}

TEST(StdLoop, RunOnCallingThreadUntilQuit) {
  // Shared with the thread that calls run(): when run() never returns, that thread is left
  // behind with the state still alive, and the test fails instead of hanging.
  struct State {
    platform::StdLoop loop;
    std::thread::id runner;
    std::thread::id ranOn;
    std::promise<void> returned;
  };
  auto state = std::make_shared<State>();
  std::future<void> returned = state->returned.get_future();
  std::thread runner([state] {
    state->runner = std::this_thread::get_id();
    state->loop.run();
    state->returned.set_value();
  });
  state->loop.postDelayed(20, [s = state.get()] {
    s->ranOn = std::this_thread::get_id();
    s->loop.quit();
  });
  if (returned.wait_for(10s) != std::future_status::ready) {
    runner.detach();
    FAIL() << "run() did not return after quit()";
  }
  runner.join();
  EXPECT_EQ(state->ranOn, state->runner);
}

// A task that never ran is destroyed when the loop ends. What it holds may post to a loop from
// its destructor (a socket retiring another through the same queue): that must not wait for the
// ending loop's lock, or a thread holding a lock the destructor needs deadlocks with it.
TEST(StdLoop, TasksLeftAtTheEndAreDestroyedOutsideTheLock) {
  struct PostsWhenDestroyed {
    platform::StdLoop* loop = nullptr;
    std::promise<bool>* posted = nullptr;
    PostsWhenDestroyed() = default;
    PostsWhenDestroyed(const PostsWhenDestroyed&) = delete;
    PostsWhenDestroyed& operator=(const PostsWhenDestroyed&) = delete;
    ~PostsWhenDestroyed() {
      auto done = std::make_shared<std::promise<void>>();
      std::thread([l = loop, done] {
        l->post([] {});
        done->set_value();
      }).detach();
      posted->set_value(done->get_future().wait_for(10s) == std::future_status::ready);
    }
  };
  platform::StdLoop loop;
  loop.start();
  std::promise<bool> posted;
  auto holder = std::make_shared<PostsWhenDestroyed>();
  holder->loop = &loop;
  holder->posted = &posted;
  const platform::TimerHandle pending = loop.postDelayed(3600 * 1000, [holder] {});
  holder.reset();
  loop.stop();
  EXPECT_TRUE(posted.get_future().get());
}
