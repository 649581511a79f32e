/*
 * Test doubles for the speech code: a network whose reachability a test sets, a socket and factory
 * that let a test drive connection events by hand and keep every frame written, and a delegate
 * that records each callback. The fake socket reports to the listener it was built with through a
 * weak reference, so its events reach the code under test only while that listener lives. The
 * recording delegate may be called from any thread; tests read snapshots of its calls or block
 * until a call of a given kind arrives.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetworkInfo.h"
#include "speech/AsrSocket.h"
#include "speech/QvAsrToolDelegate.h"

// Reachability a test switches.
class FakeNetwork final : public platform::NetworkInfo {
 public:
  bool isReachable() const override { return reachable; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
  // Atomic so a test can switch it while the code under test reads it on another thread.
  std::atomic<bool> reachable{true};
};

// A socket the test opens, feeds and drops by hand; it remembers every frame written.
class FakeAsrSocket final : public AsrSocket {
 public:
  FakeAsrSocket(std::string address, std::weak_ptr<Events> events)
      : url(std::move(address)), events_(std::move(events)) {}

  // Only counts: the connection state changes only through open() and drop(), so the test decides
  // when, and whether, an attempt succeeds.
  void connect() override { ++connectCalls; }
  void writeString(std::string_view text) override {
    // Text written before open() or after drop() is discarded, so written holds only frames sent
    // on a live connection.
    if (connected) written.emplace_back(text);
  }
  void disconnect() override { ++disconnectCalls; }
  bool isConnected() const override { return connected; }

  // The events as the socket's callback queue would deliver them.
  void open() {
    connected = true;
    // If the listener has been destroyed, the state still changes but nobody hears of it.
    if (auto events = events_.lock()) events->socketDidConnect(*this);
  }
  void drop(const std::optional<QvWebSocketError>& error = std::nullopt) {
    connected = false;
    if (auto events = events_.lock()) events->socketDidDisconnect(*this, error);
  }
  void receive(const std::string& text) {
    if (auto events = events_.lock()) events->socketDidReceiveMessage(*this, text);
  }

  std::string url;
  int connectCalls = 0;
  int disconnectCalls = 0;
  bool connected = false;
  std::vector<std::string> written;

 private:
  std::weak_ptr<Events> events_;
};

class FakeSocketFactory final : public AsrSocketFactory {
 public:
  std::shared_ptr<AsrSocket> makeSocket(const std::string& url,
                                        std::weak_ptr<AsrSocket::Events> events) override {
    // Every socket stays in made, so a test can still look at earlier sockets after a reconnect.
    made.push_back(std::make_shared<FakeAsrSocket>(url, std::move(events)));
    return made.back();
  }
  // Storing the shared pointer keeps each retired socket alive for the factory's lifetime, where a
  // test can still inspect it.
  void retire(std::shared_ptr<AsrSocket> socket) override { retired.push_back(std::move(socket)); }
  // Precondition: makeSocket has run at least once.
  FakeAsrSocket& last() { return *made.back(); }
  std::vector<std::shared_ptr<FakeAsrSocket>> made;
  std::vector<std::shared_ptr<AsrSocket>> retired;
};

// Records the delegate calls in order, from any thread; tests on real threads wait for them.
class RecordingAsrDelegate final : public QvAsrToolDelegate {
 public:
  enum class Kind { result, reviser, isLast, error };
  // Fields a kind does not use keep their defaults: a reviser call sets text and type, isLast sets
  // only the kind, and an error keeps its message in text.
  struct Call {
    Kind kind;
    std::string text;
    int64_t type = 0;
    bool last = false;
    std::string form;
    std::optional<std::string> to;
  };

  void result(const std::string& text, int64_t type, bool last, const std::string& form,
              const std::optional<std::string>& to) override {
    record({Kind::result, text, type, last, form, to});
  }
  void reviserText(const std::string& text, int64_t type) override {
    record({Kind::reviser, text, type});
  }
  void isLast() override { record({Kind::isLast}); }
  void asrError(const std::string& message) override { record({Kind::error, message}); }

  // Clears without notifying; a waiter wakes only on the next recorded call.
  void reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Returns a copy taken under the lock, so texts() and results() iterate a stable snapshot while
  // other threads go on recording.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> texts(Kind kind) const {
    std::vector<std::string> out;
    for (const auto& call : calls()) {
      if (call.kind == kind) out.push_back(call.text);
    }
    return out;
  }
  // (text, last) of every result.
  std::vector<std::pair<std::string, bool>> results() const {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& call : calls()) {
      if (call.kind == Kind::result) out.emplace_back(call.text, call.last);
    }
    return out;
  }
  // Also checks calls already recorded, so one that arrived before the wait counts; returns false
  // if no call of that kind shows within limit.
  bool waitFor(Kind kind, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& call : calls_) {
        if (call.kind == kind) return true;
      }
      return false;
    });
  }

 private:
  void record(Call call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    // Notifies after the lock is released, so a woken waiter can take the mutex at once.
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};
