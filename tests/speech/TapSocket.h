/*
 * Wraps sockets made by a real factory: the client gets a tap, and the real socket gets the tap's
 * relay as its event listener. Client calls pass straight through to the real socket, except that
 * a connect can be held until the test releases it. Events from the real socket go relay, then
 * tap, which records them under its own lock and wakes waiters before handing them to the client
 * with itself as the socket. The factory wraps each new socket, keeps every tap it made, and
 * applies a requested hold to the next socket only.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "speech/AsrSocket.h"

// Sits between the dictation client and a real socket: records what the socket reports and
// can hold back the connection attempt until the test lets it go.
class TapSocket final : public AsrSocket,
                        public AsrSocket::Events,
                        public std::enable_shared_from_this<TapSocket> {
 public:
  TapSocket(std::weak_ptr<AsrSocket::Events> client, bool holdConnect)
      : client_(std::move(client)), hold_(holdConnect), relay_(std::make_shared<Relay>(*this)) {}
  // The real socket hears of this tap through the relay only: a socket's thread reporting an
  // event then never holds the last reference to the tap, which would destroy the socket on its
  // own thread.
  ~TapSocket() override { relay_->detach(); }
  TapSocket(const TapSocket&) = delete;
  TapSocket& operator=(const TapSocket&) = delete;
  // The handler to give the real socket; the destructor's comment says why it is not the tap
  // itself.
  std::shared_ptr<AsrSocket::Events> events() const { return relay_; }

  // Must run before any call that reaches inner_; the factory does it right after construction.
  void attach(std::shared_ptr<AsrSocket> inner) { inner_ = std::move(inner); }
  void releaseConnect() {
    std::lock_guard lock(mutex_);
    // Has no effect unless a connect was actually held, so releasing twice or before connect()
    // does nothing.
    if (!held_) return;
    held_ = false;
    inner_->connect();
  }

  void connect() override {
    std::lock_guard lock(mutex_);
    // hold_ stays set for the tap's life, so each connect() on this tap is held and needs its own
    // releaseConnect().
    if (hold_) {
      held_ = true;
      return;
    }
    inner_->connect();
  }
  void writeString(std::string_view text) override { inner_->writeString(text); }
  void disconnect() override { inner_->disconnect(); }
  bool isConnected() const override { return inner_->isConnected(); }

  void socketDidConnect(AsrSocket&) override {
    note([&] { connected_ = true; });
    // Forwarded outside the tap's lock, so the client's handler may call back into the tap to
    // write, disconnect or query.
    if (auto client = client_.lock()) client->socketDidConnect(*this);
  }
  void socketDidDisconnect(AsrSocket&, const std::optional<QvWebSocketError>& error) override {
    note([&] {
      ended_ = true;
      error_ = error;
    });
    if (auto client = client_.lock()) client->socketDidDisconnect(*this, error);
  }
  void socketDidReceiveMessage(AsrSocket&, const std::string& text) override {
    note([&] { messages_.push_back(text); });
    if (auto client = client_.lock()) client->socketDidReceiveMessage(*this, text);
  }

  // connected_ and ended_ latch once set, so these return true even when the event came before the
  // wait; false after limit.
  bool waitConnected(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return connected_; });
  }
  bool waitEnded(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_; });
  }
  std::optional<QvWebSocketError> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  template <typename Fn>
  void note(Fn fn) {
    {
      std::lock_guard lock(mutex_);
      // State changes under the lock; waiters are notified after it is released.
      fn();
    }
    changed_.notify_all();
  }

  // Holds only a raw pointer to the tap, cleared by detach(); the real socket keeps the relay
  // alive, not the tap.
  class Relay final : public AsrSocket::Events {
   public:
    explicit Relay(TapSocket& tap) : tap_(&tap) {}
    // Takes the relay's lock, so it waits for a callback running on another thread to finish
    // before the tap is torn down; later events are dropped.
    void detach() {
      std::lock_guard lock(mutex_);
      tap_ = nullptr;
    }
    void socketDidConnect(AsrSocket& socket) override {
      std::lock_guard lock(mutex_);
      if (tap_) tap_->socketDidConnect(socket);
    }
    void socketDidDisconnect(AsrSocket& socket,
                             const std::optional<QvWebSocketError>& error) override {
      std::lock_guard lock(mutex_);
      if (tap_) tap_->socketDidDisconnect(socket, error);
    }
    void socketDidReceiveMessage(AsrSocket& socket, const std::string& text) override {
      std::lock_guard lock(mutex_);
      if (tap_) tap_->socketDidReceiveMessage(socket, text);
    }

   private:
    // Recursive so that an event reported on the same thread while a forwarded callback is still
    // running can lock again instead of blocking on itself.
    std::recursive_mutex mutex_;
    TapSocket* tap_;
  };

  std::weak_ptr<AsrSocket::Events> client_;
  std::shared_ptr<AsrSocket> inner_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_;
  bool held_ = false;
  bool connected_ = false;
  bool ended_ = false;
  std::optional<QvWebSocketError> error_;
  std::vector<std::string> messages_;
  std::shared_ptr<Relay> relay_;
};

// Makes real sockets behind taps.
class TapSocketFactory final : public AsrSocketFactory {
 public:
  explicit TapSocketFactory(AsrSocketFactory& real) : real_(real) {}

  std::shared_ptr<AsrSocket> makeSocket(const std::string& url,
                                        std::weak_ptr<AsrSocket::Events> events) override {
    std::lock_guard lock(mutex_);
    // The client's listener goes to the tap, and the real socket below is given the tap's relay.
    auto tap = std::make_shared<TapSocket>(std::move(events), holdNext_);
    // A requested hold applies to one socket only.
    holdNext_ = false;
    tap->attach(real_.makeSocket(url, tap->events()));
    taps_.push_back(tap);
    return tap;
  }
  void retire(std::shared_ptr<AsrSocket> socket) override { real_.retire(std::move(socket)); }
  // The next socket waits for releaseConnect() before it connects.
  void holdNextConnect() {
    std::lock_guard lock(mutex_);
    holdNext_ = true;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return taps_.size();
  }
  std::shared_ptr<TapSocket> at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an index past the taps made.
    return taps_.at(index);
  }
  std::shared_ptr<TapSocket> last() const {
    std::lock_guard lock(mutex_);
    // Precondition: at least one socket has been made.
    return taps_.back();
  }
  void clear() {
    std::vector<std::shared_ptr<TapSocket>> taps;
    {
      std::lock_guard lock(mutex_);
      // The taps are released once the lock is dropped, when the local vector goes out of scope,
      // so any teardown they trigger runs without the factory's lock.
      taps.swap(taps_);
    }
  }

 private:
  AsrSocketFactory& real_;
  mutable std::mutex mutex_;
  bool holdNext_ = false;
  std::vector<std::shared_ptr<TapSocket>> taps_;
};
