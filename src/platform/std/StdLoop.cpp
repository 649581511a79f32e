/*
 * Serial task loop built on a mutex, a condition variable and a multimap of tasks keyed by
 * steady-clock due time. run() takes tasks in due order and sleeps until the earliest one is due
 * or a new one arrives. It runs each task with the lock released, so a task may post back. start()
 * runs run() on a named thread; quit() ends the loop after the current task, and stop() also joins
 * the thread.
 */
#include "platform/std/StdLoop.h"

#include <pthread.h>

#include <chrono>

namespace platform {

StdLoop::~StdLoop() {
  stop();
}

void StdLoop::start(std::string name) {
  std::lock_guard lock(mutex_);
  // After quit() the ended thread stays joinable until stop() joins it, so a start() in between
  // does nothing.
  if (thread_.joinable()) return;
  quit_ = false;
  thread_ = std::thread([this, name = std::move(name)] {
    // Linux thread names hold 15 bytes plus the terminator.
    if (!name.empty()) ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    run();
  });
}

void StdLoop::run() {
  std::unique_lock lock(mutex_);
  runner_ = std::this_thread::get_id();
  while (!quit_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto first = tasks_.begin();
    // A task that is not yet due makes the loop wait until its time, or until enqueue notifies
    // because an earlier task arrived; the check is made again either way.
    if (first->first > std::chrono::steady_clock::now()) {
      wake_.wait_until(lock, first->first);
      continue;
    }
    Task task = std::move(first->second);
    tasks_.erase(first);
    lock.unlock();
    task();
    task = nullptr;  // destroy captures outside the lock
    lock.lock();
  }
  // Tasks never run are destroyed outside the lock too: what they hold may take other locks
  // whose holders are waiting to post here.
  std::multimap<TimePoint, Task> left;
  left.swap(tasks_);
  runner_ = {};
  lock.unlock();
  left.clear();
}

void StdLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

void StdLoop::stop() {
  quit();
  // When called from the loop's own thread it skips the join, because a thread cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void StdLoop::post(Task task) {
  enqueue(std::chrono::steady_clock::now(), std::move(task));
}

void StdLoop::schedule(int64_t delayMs, Task task) {
  enqueue(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(task));
}

void StdLoop::enqueue(TimePoint due, Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.emplace(due, std::move(task));
  }
  wake_.notify_all();
}

bool StdLoop::runsOnCurrentThread() const {
  std::lock_guard lock(mutex_);
  return runner_ == std::this_thread::get_id();
}

std::shared_ptr<Loop> StdQueueFactory::makeSerialQueue(const std::string& label) {
  auto queue = std::make_shared<StdLoop>();
  // "com.quorvel.offline_asr" shows as "offline_asr" in top and /proc.
  const std::size_t dot = label.rfind('.');
  queue->start(dot == std::string::npos ? label : label.substr(dot + 1));
  return queue;
}

}  // namespace platform
