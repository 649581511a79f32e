#pragma once

#include <memory>

namespace platform {

// Held by an object whose work runs later on queues and threads that may outlive it: each such
// task takes a watch and checks it before touching the owner. The owner ends the token first
// thing in its destructor (or lets it end with it), on the thread the tasks run on or after they
// can no longer start; a watch does not keep the owner alive.
class LifetimeToken {
 public:
  class Watch {
   public:
    Watch() = default;
    // True once the owner has ended the token or is gone.
    bool expired() const { return state_.expired(); }

   private:
    friend class LifetimeToken;
    explicit Watch(std::weak_ptr<const int> state) : state_(std::move(state)) {}
    std::weak_ptr<const int> state_;
  };

  LifetimeToken() = default;
  LifetimeToken(const LifetimeToken&) = delete;
  LifetimeToken& operator=(const LifetimeToken&) = delete;

  // Safe from any thread, also while the owner ends the token.
  Watch watch() const { return Watch(watch_); }
  // Every watch taken so far, and every one taken later, reads expired.
  void end() { state_.reset(); }
  bool ended() const { return state_ == nullptr; }

 private:
  std::shared_ptr<const int> state_ = std::make_shared<const int>(0);
  const std::weak_ptr<const int> watch_ = state_;  // never changed, so copied without a lock
};

}  // namespace platform
