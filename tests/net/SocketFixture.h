#pragma once

#include <gtest/gtest.h>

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
