#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Loop.h"

namespace platform {

// A loop on std::thread and the steady clock: the main loop of headless programs (run() on the
// calling thread) and the background serial queues (start() on a thread of its own).
class StdLoop final : public Loop {
 public:
  StdLoop() = default;
  ~StdLoop() override;
  StdLoop(const StdLoop&) = delete;
  StdLoop& operator=(const StdLoop&) = delete;

  // Starts a thread that runs the tasks; stopped and joined by the destructor or stop(). The
  // thread carries the name (cut to the system's 15 bytes) where one is given.
  void start(std::string name = {});
  // Runs tasks on the calling thread until quit().
  void run();
  // Makes run() return, or the thread end, once the task now running is done. Pending tasks are
  // dropped.
  void quit();
  // quit() and join the thread started by start(). Must not be called from a task of this loop.
  void stop();

  void post(Task task) override;
  bool runsOnCurrentThread() const override;

 protected:
  void schedule(int64_t delayMs, Task task) override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void enqueue(TimePoint due, Task task);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<TimePoint, Task> tasks_;  // multimap keeps insertion order among equal keys
  bool quit_ = false;
  std::thread thread_;
  std::thread::id runner_;
};

class StdQueueFactory final : public QueueFactory {
 public:
  std::shared_ptr<Loop> makeSerialQueue(const std::string& label) override;
};

}  // namespace platform
