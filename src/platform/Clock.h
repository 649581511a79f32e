#pragma once

#include <cstdint>

namespace platform {

// Wall-clock time in milliseconds since 1970-01-01 UTC. Virtual in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMs() const = 0;
};

// The real clock: std::chrono::system_clock.
class SystemClock final : public Clock {
 public:
  int64_t nowMs() const override;
  static SystemClock& instance();
};

}  // namespace platform
