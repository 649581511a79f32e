#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "RecordingDelegate.h"
#include "net/QvWebSocket.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/std/StdLoop.h"

// Socket calls that read at most 3 bytes and write at most 5 at a time, and fail every other
// call with EINTR first. callCount, when given, counts every call made.
inline platform::SocketCalls stutteringCalls(
    std::shared_ptr<std::atomic<unsigned>> callCount = nullptr) {
  auto calls = platform::SocketCalls::system();
  auto flip = callCount ? callCount : std::make_shared<std::atomic<unsigned>>(0);
  auto recv = calls.recv;
  auto send = calls.send;
  calls.recv = [recv, flip](int fd, void* data, std::size_t size, int flags) -> ssize_t {
    if (++*flip % 2) {
      errno = EINTR;
      return -1;
    }
    return recv(fd, data, std::min<std::size_t>(size, 3), flags);
  };
  calls.send = [send, flip](int fd, const void* data, std::size_t size) -> ssize_t {
    if (++*flip % 2) {
      errno = EINTR;
      return -1;
    }
    return send(fd, data, std::min<std::size_t>(size, 5));
  };
  return calls;
}

// A real callback loop on its own thread, real sockets, and a delegate that records.
class SocketFixture : public testing::Test {
 protected:
  using Kind = RecordingDelegate::Kind;

  SocketFixture() { loop.start(); }

  std::unique_ptr<QvWebSocket> makeSocket(const std::string& url,
                                          platform::StreamConnector* use = nullptr,
                                          QvWebSocketLimits limits = {}) {
    auto made = std::make_unique<QvWebSocket>(url, std::vector<std::string>{},
                                              QvWebSocket::Services{use ? *use : connector, random},
                                              limits);
    made->setQueue(loop);
    made->setDelegate(&delegate);
    return made;
  }

  // Polls a condition that another thread makes true; false after the time limit.
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // poll interval, not a timer
    }
    return true;
  }

  // Returns once every callback queued so far has run.
  void flushCallbacks() {
    std::promise<void> done;
    loop.post([&done] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);
  }

  platform::StdLoop loop;
  platform::OpenSslRandom random;
  platform::LinuxStreamConnector connector;
  RecordingDelegate delegate{loop};
  std::unique_ptr<QvWebSocket> socket;  // last, so it goes first
};
