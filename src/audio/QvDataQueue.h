#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// The locked FIFO of Base64 audio chunks between their producers and the dictation client.
// Every operation takes the queue's own lock, so producers and the consumer may be on
// different threads.
class QvDataQueue {
 public:
  void add(std::string chunk);
  // The oldest chunk, removed; none when empty.
  std::optional<std::string> next();
  bool isEmpty() const;
  std::size_t count() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> dataArray_;
};
