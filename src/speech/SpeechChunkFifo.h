#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Stand-in for the audio subsystem's QvDataQueue until it is on this branch: the same
// operations, a locked FIFO of Base64 chunks between a producer and the upload timer.
class SpeechChunkFifo {
 public:
  void add(std::string chunk) {
    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(chunk));
  }
  std::optional<std::string> next() {
    std::lock_guard lock(mutex_);
    if (chunks_.empty()) return std::nullopt;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
  }
  bool isEmpty() const {
    std::lock_guard lock(mutex_);
    return chunks_.empty();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return chunks_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    chunks_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> chunks_;
};
