#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Loop.h"

namespace testsupport {

class VirtualTime;

// A loop on virtual time. Tasks run only inside advance() / runUntilIdle() of its VirtualTime,
// on the calling thread, so tests are deterministic and never sleep.
class ManualLoop final : public platform::Loop {
 public:
  // A loop with its own timeline. Queues made by queueFactory() share it.
  ManualLoop();
  ~ManualLoop() override;

  void post(platform::Task task) override;
  bool runsOnCurrentThread() const override { return true; }

  // Runs every task due up to now + ms, in due order, moving the clock to each task's time.
  void advance(int64_t ms);
  // Runs every task due now, including those they post; does not move the clock.
  void runUntilIdle();

  int64_t nowMs() const;
  platform::Clock& clock();
  platform::QueueFactory& queueFactory();
  std::size_t pendingCount() const;

 protected:
  void schedule(int64_t delayMs, platform::Task task) override;

 private:
  friend class VirtualTime;
  ManualLoop(std::shared_ptr<VirtualTime> time);
  std::shared_ptr<VirtualTime> time_;
};

// The timeline shared by a ManualLoop and the serial queues made from it.
class VirtualTime : public platform::Clock,
                    public platform::QueueFactory,
                    public std::enable_shared_from_this<VirtualTime> {
 public:
  explicit VirtualTime(int64_t startMs) : now_(startMs) {}
  int64_t nowMs() const override;
  std::shared_ptr<platform::Loop> makeSerialQueue(const std::string& label) override;

  void enqueue(int64_t dueMs, platform::Task task);
  void advance(int64_t ms);
  void runUntilIdle();
  std::size_t pendingCount() const;

 private:
  bool runOneDueBy(int64_t limit);

  mutable std::mutex mutex_;
  int64_t now_;
  uint64_t seq_ = 0;
  std::map<std::pair<int64_t, uint64_t>, platform::Task> tasks_;
};

}  // namespace testsupport
