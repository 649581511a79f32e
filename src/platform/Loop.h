#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/TimerHandle.h"

namespace platform {

using Task = std::function<void()>;

// A serial queue of tasks with timers: the main thread's queue, or a background serial queue.
// post() and postDelayed() may be called from any thread; tasks run one at a time, in order of
// their due time, and tasks due at the same time run in the order they were posted.
class Loop {
 public:
  virtual ~Loop() = default;

  virtual void post(Task task) = 0;

  // Runs task after delayMs unless the handle is cancelled first.
  TimerHandle postDelayed(int64_t delayMs, Task task);

  // Runs task now (first tick at once) and then every intervalMs until the handle is cancelled.
  TimerHandle repeat(int64_t intervalMs, Task task);

  // True when called from the thread that runs this loop's tasks.
  virtual bool runsOnCurrentThread() const = 0;

 protected:
  // Runs task once, delayMs from now. Implementations need not support cancelling: the handle is
  // checked by the wrapper that postDelayed() schedules.
  virtual void schedule(int64_t delayMs, Task task) = 0;

 private:
  void scheduleTick(int64_t intervalMs, int64_t delayMs, const std::shared_ptr<Task>& task,
                    const TimerHandle& handle);
};

// Makes the background serial queues ("com.quorvel.volume", status timers, upload timers).
class QueueFactory {
 public:
  virtual ~QueueFactory() = default;
  virtual std::shared_ptr<Loop> makeSerialQueue(const std::string& label) = 0;
};

// At most one pending call of a kind: schedule() cancels the previous one and arms a new one.
// Use it from one thread (usually the loop's own).
class DelayedCall {
 public:
  explicit DelayedCall(Loop& loop) : loop_(loop) {}
  ~DelayedCall() { cancel(); }
  DelayedCall(const DelayedCall&) = delete;
  DelayedCall& operator=(const DelayedCall&) = delete;

  void schedule(int64_t delayMs, Task task) {
    handle_.cancel();
    handle_ = loop_.postDelayed(delayMs, std::move(task));
  }
  void cancel() { handle_.cancel(); }
  bool isPending() const { return handle_.isPending(); }

 private:
  Loop& loop_;
  TimerHandle handle_;
};

}  // namespace platform
