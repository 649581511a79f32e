/*
 * Every ManualLoop forwards to a shared VirtualTime. It keeps the pending tasks of the loop and
 * all its serial queues in one map, ordered by due time and then by enqueue sequence, so tasks due
 * in the same millisecond run in posting order across queues.
 */
#include "ManualLoop.h"

namespace testsupport {

// 2024-03-05 09:07:03 UTC: a fixed, recognisable start for virtual time.
constexpr int64_t kStartMs = 1709629623000;

ManualLoop::ManualLoop() : time_(std::make_shared<VirtualTime>(kStartMs)) {}
ManualLoop::ManualLoop(std::shared_ptr<VirtualTime> time) : time_(std::move(time)) {}
ManualLoop::~ManualLoop() = default;

void ManualLoop::post(platform::Task task) {
  time_->enqueue(time_->nowMs(), std::move(task));
}
void ManualLoop::schedule(int64_t delayMs, platform::Task task) {
  time_->enqueue(time_->nowMs() + delayMs, std::move(task));
}
void ManualLoop::advance(int64_t ms) {
  time_->advance(ms);
}
void ManualLoop::runUntilIdle() {
  time_->runUntilIdle();
}
int64_t ManualLoop::nowMs() const {
  return time_->nowMs();
}
platform::Clock& ManualLoop::clock() {
  return *time_;
}
platform::QueueFactory& ManualLoop::queueFactory() {
  return *time_;
}
std::size_t ManualLoop::pendingCount() const {
  return time_->pendingCount();
}

int64_t VirtualTime::nowMs() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::shared_ptr<platform::Loop> VirtualTime::makeSerialQueue(const std::string& /*label*/) {
  // Uses shared_from_this, so this VirtualTime must already be owned by a shared_ptr; the label is
  // ignored.
  return std::shared_ptr<platform::Loop>(new ManualLoop(shared_from_this()));
}

void VirtualTime::enqueue(int64_t dueMs, platform::Task task) {
  std::lock_guard lock(mutex_);
  tasks_.emplace(std::make_pair(dueMs, seq_++), std::move(task));
}

bool VirtualTime::runOneDueBy(int64_t limit) {
  platform::Task task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    auto first = tasks_.begin();
    if (first->first.first > limit) return false;
    // Moves the clock forward to the task's due time but never back, so an overdue task runs at
    // the current time.
    if (first->first.first > now_) now_ = first->first.first;
    task = std::move(first->second);
    tasks_.erase(first);
  }
  // Runs outside the lock so the task can enqueue more work, which runs in the same pass when it
  // is due by the limit.
  task();
  return true;
}

void VirtualTime::advance(int64_t ms) {
  int64_t target = nowMs() + ms;
  while (runOneDueBy(target)) {
  }
  std::lock_guard lock(mutex_);
  if (now_ < target) now_ = target;
}

void VirtualTime::runUntilIdle() {
  while (runOneDueBy(nowMs())) {
  }
}

std::size_t VirtualTime::pendingCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace testsupport
