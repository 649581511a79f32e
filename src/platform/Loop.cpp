#include "platform/Loop.h"

namespace platform {

TimerHandle Loop::postDelayed(int64_t delayMs, Task task) {
  TimerHandle handle = TimerHandle::make();
  schedule(delayMs < 0 ? 0 : delayMs, [handle, task = std::move(task)]() mutable {
    if (handle.isCancelled()) return;
    // A one-shot call is over once it runs, so isPending() answers false inside and after it.
    TimerHandle(handle).cancel();
    task();
  });
  return handle;
}

TimerHandle Loop::repeat(int64_t intervalMs, Task task) {
  TimerHandle handle = TimerHandle::make();
  scheduleTick(intervalMs < 1 ? 1 : intervalMs, 0, std::make_shared<Task>(std::move(task)), handle);
  return handle;
}

void Loop::scheduleTick(int64_t intervalMs, int64_t delayMs, const std::shared_ptr<Task>& task,
                        const TimerHandle& handle) {
  schedule(delayMs, [this, intervalMs, task, handle] {
    if (handle.isCancelled()) return;
    // Arm the next tick first so a task that cancels its own timer stops the chain.
    scheduleTick(intervalMs, intervalMs, task, handle);
    (*task)();
  });
}

}  // namespace platform
