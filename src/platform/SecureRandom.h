#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The system's cryptographically secure random source. Thread-safe.
class SecureRandom {
 public:
  virtual ~SecureRandom() = default;
  // False when the source could not deliver (the buffer is then unspecified).
  virtual bool fill(uint8_t* data, std::size_t size) = 0;
};

}  // namespace platform
