#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/QvWebSocket.h"
#include "platform/Loop.h"

// Records what a socket reports, and on which thread, so a test can wait for an event with a
// time limit and then look at the whole history.
class RecordingDelegate final : public QvWebSocketDelegate {
 public:
  enum class Kind { connected, disconnected, text, data };
  struct Event {
    Kind kind;
    std::string text;
    std::vector<uint8_t> data;
    std::optional<QvWebSocketError> error;
    bool onQueue = false;  // ran on the socket's callback loop
  };

  explicit RecordingDelegate(platform::Loop& queue) : queue_(queue) {}

  void websocketDidConnect(QvWebSocket&) override { record({Kind::connected}); }
  void websocketDidDisconnect(QvWebSocket&, const std::optional<QvWebSocketError>& error) override {
    record({Kind::disconnected, {}, {}, error});
  }
  void websocketDidReceiveMessage(QvWebSocket&, const std::string& text) override {
    record({Kind::text, text});
  }
  void websocketDidReceiveData(QvWebSocket&, const std::vector<uint8_t>& data) override {
    record({Kind::data, {}, data});
  }

  // Waits until at least n events of the kind arrived; false after the time limit.
  bool waitFor(Kind kind, std::size_t n = 1,
               std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return countLocked(kind) >= n; });
  }
  std::size_t count(Kind kind) const {
    std::lock_guard lock(mutex_);
    return countLocked(kind);
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> ofKind(Kind kind) const {
    std::vector<Event> out;
    for (auto& event : events()) {
      if (event.kind == kind) out.push_back(event);
    }
    return out;
  }
  // The error of the first disconnect report.
  std::optional<QvWebSocketError> disconnectError() const {
    auto reports = ofKind(Kind::disconnected);
    return reports.empty() ? std::nullopt : reports.front().error;
  }

 private:
  void record(Event event) {
    event.onQueue = queue_.runsOnCurrentThread();
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  std::size_t countLocked(Kind kind) const {
    std::size_t n = 0;
    for (auto& event : events_) n += event.kind == kind ? 1 : 0;
    return n;
  }

  platform::Loop& queue_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};
