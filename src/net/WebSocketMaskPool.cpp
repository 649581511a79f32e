/*
 * Hands out 4-byte keys from a 1024-byte block refilled from the source, 256 keys per fill; the
 * first fill happens on the first call.
 */
#include "net/WebSocketMaskPool.h"

#include <algorithm>

#include "platform/SecureRandom.h"

bool WebSocketMaskPool::next(std::array<uint8_t, 4>& key) {
  if (used_ + key.size() > block_.size()) {
    if (!random_.fill(block_.data(), block_.size())) return false;
    used_ = 0;
  }
  std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(used_), key.size(), key.begin());
  used_ += key.size();
  return true;
}
