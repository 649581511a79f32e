#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {
class SecureRandom;
}

// Mask keys for outgoing frames, cut from a block the secure source fills in one call: a call
// per frame costs a fork check and a lock inside the source on every message. Not thread-safe:
// the write queue draws keys under its lock.
class WebSocketMaskPool {
 public:
  static constexpr std::size_t kBlockSize = 1024;

  explicit WebSocketMaskPool(platform::SecureRandom& random) : random_(random) {}

  // False when the source failed; no key is handed out from a block it did not fill.
  bool next(std::array<uint8_t, 4>& key);

 private:
  platform::SecureRandom& random_;
  std::array<uint8_t, kBlockSize> block_{};
  std::size_t used_ = kBlockSize;
};
