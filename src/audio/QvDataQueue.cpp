/*
 * Each method holds mutex_ for its whole body, so next() checks for emptiness and removes the
 * front in one step. A separate isEmpty() followed by next() can still see different states.
 */
#include "audio/QvDataQueue.h"

void QvDataQueue::add(std::string chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  dataArray_.push_back(std::move(chunk));
}

std::optional<std::string> QvDataQueue::next() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dataArray_.empty()) return std::nullopt;
  std::string chunk = std::move(dataArray_.front());
  dataArray_.pop_front();
  return chunk;
}

bool QvDataQueue::isEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataArray_.empty();
}

std::size_t QvDataQueue::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataArray_.size();
}

void QvDataQueue::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  dataArray_.clear();
}
