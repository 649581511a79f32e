#pragma once

#include <atomic>
#include <memory>

namespace platform {

// Cancels a delayed call or a repeating timer. Copies share the same timer; cancel is thread-safe
// and idempotent. A default-constructed handle refers to nothing.
class TimerHandle {
 public:
  TimerHandle() = default;
  static TimerHandle make() { return TimerHandle(std::make_shared<std::atomic<bool>>(false)); }

  void cancel() {
    if (cancelled_) cancelled_->store(true);
  }
  bool isCancelled() const { return !cancelled_ || cancelled_->load(); }
  bool isPending() const { return !isCancelled(); }

 private:
  explicit TimerHandle(std::shared_ptr<std::atomic<bool>> flag) : cancelled_(std::move(flag)) {}
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace platform
