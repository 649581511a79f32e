// The socket backend against the simulator's server, both in this process on real threads.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "DevsimServer.h"
#include "ThreadWakeUps.h"
#include "device/HidCommandFrame.h"
#include "platform/linux/HidWire.h"
#include "platform/linux/SocketHidBackend.h"
#include "platform/std/StdLoop.h"

namespace {

using namespace std::chrono_literals;

// What reached the program side, guarded for the test thread that waits on it.
struct Inbox : platform::HidBackend::Listener {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<platform::HidHandle> attached, removed;
  std::vector<std::vector<uint8_t>> reports;

  void hidDeviceAttached(const platform::HidDeviceDescription& d) override {
    std::lock_guard lock(mutex);
    attached.push_back(d.handle);
    changed.notify_all();
  }
  void hidDeviceRemoved(platform::HidHandle h) override {
    std::lock_guard lock(mutex);
    removed.push_back(h);
    changed.notify_all();
  }
  void report(uint8_t id, const uint8_t* data, std::size_t length) {
    std::lock_guard lock(mutex);
    std::vector<uint8_t> r(data, data + length);
    if (!r.empty()) r[0] = id;
    reports.push_back(r);
    changed.notify_all();
  }
  template <typename Pred>
  bool waitUntil(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, pred);
  }
  bool hasReportOfType(uint8_t type) {
    for (const auto& r : reports) {
      if (r.size() > 3 && r[0] == 0x05 && r[3] == type) return true;
    }
    return false;
  }
};

// Stops the backend on its loop, as the program does (the reader's last task runs there too),
// then the loop.
void stopOnItsLoop(platform::SocketHidBackend& backend, platform::StdLoop& loop) {
  std::promise<void> stopped;
  loop.post([&] {
    backend.stop();
    stopped.set_value();
  });
  stopped.get_future().wait();
  loop.stop();
}

}  // namespace

// The simulator serving one plugged device on a socket, and the backend started on it.
class SocketBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    simLoop.start();
    ASSERT_TRUE(server.start());
    simLoop.post([&] { server.plug(1); });
    mainLoop.start();
    ASSERT_TRUE(backend.start(inbox));
    ASSERT_TRUE(inbox.waitUntil([&] { return inbox.attached.size() == 1; }));
  }

  const std::string socket =
      (std::filesystem::temp_directory_path() / ("tessaly-sock-" + std::to_string(getpid())))
          .string();
  platform::StdLoop simLoop;
  devsim::DevsimServer server{simLoop, socket, [](const std::string&) {}};
  platform::StdLoop mainLoop;
  Inbox inbox;
  platform::SocketHidBackend backend{mainLoop, socket};
};

TEST_F(SocketBackendTest, AttachOpenCommandReplyAndRemovalAcrossTheSocket) {
  const platform::HidHandle handle = inbox.attached[0];

  // open() waits for the simulator's answer, so it must not run on the loop that delivers it.
  auto connection = backend.open(
      handle, [&](uint8_t id, const uint8_t* data, std::size_t n) { inbox.report(id, data, n); });
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(backend.open(handle + 1000, {}), nullptr);  // no such device

  // Written from two threads at once: both commands arrive whole and are answered.
  std::thread other([&] {
    const auto info = HidCommandFrame::make(HidCommandFrame::kWired, 0x0C);
    connection->write(info.data(), info.size());
  });
  const auto heartbeat = HidCommandFrame::make(HidCommandFrame::kWired, 0x05);
  connection->write(heartbeat.data(), heartbeat.size());
  other.join();
  EXPECT_TRUE(
      inbox.waitUntil([&] { return inbox.hasReportOfType(0x68) && inbox.hasReportOfType(0x9C); }));

  simLoop.post([&] { server.unplug(1); });
  EXPECT_TRUE(
      inbox.waitUntil([&] { return inbox.removed == std::vector<platform::HidHandle>{handle}; }));

  // Plugged again, then the simulator goes away: the device counts as removed.
  simLoop.post([&] { server.plug(1); });
  ASSERT_TRUE(inbox.waitUntil([&] { return inbox.attached.size() == 2; }));
  server.stop();
  EXPECT_TRUE(inbox.waitUntil([&] { return inbox.removed.size() == 2; }));

  connection->close();
  backend.stop();
  mainLoop.stop();
  server.stop();
  simLoop.stop();
}

// A filter given at open runs on the reader thread; what it takes never reaches the main loop.
TEST_F(SocketBackendTest, AFilterTakesReportsOnTheReaderThread) {
  std::atomic<int> taken{0};
  std::atomic<bool> onMainLoop{false};
  std::thread::id mainThread;
  std::promise<void> known;
  mainLoop.post([&] {
    mainThread = std::this_thread::get_id();
    known.set_value();
  });
  known.get_future().wait();
  auto connection = backend.open(
      inbox.attached[0],
      [&](uint8_t id, const uint8_t* data, std::size_t n) { inbox.report(id, data, n); },
      [&](uint8_t, const uint8_t* data, std::size_t n) {
        if (n < 4 || data[1] != 0xFE || data[3] != 0x68) return false;
        if (std::this_thread::get_id() == mainThread) onMainLoop = true;
        ++taken;
        return true;
      });
  ASSERT_NE(connection, nullptr);
  const auto heartbeat = HidCommandFrame::make(HidCommandFrame::kWired, 0x05);
  const auto info = HidCommandFrame::make(HidCommandFrame::kWired, 0x0C);
  connection->write(heartbeat.data(), heartbeat.size());
  connection->write(info.data(), info.size());
  EXPECT_TRUE(inbox.waitUntil([&] { return inbox.hasReportOfType(0x9C); }));
  EXPECT_TRUE(inbox.waitUntil([&] { return taken.load() == 1; }));
  EXPECT_FALSE(onMainLoop.load());
  {
    std::lock_guard lock(inbox.mutex);
    EXPECT_FALSE(inbox.hasReportOfType(0x68));
  }

  connection->close();
  stopOnItsLoop(backend, mainLoop);
  server.stop();
  simLoop.stop();
}

// A simulator of the test's own making: the test plays its side of the socket by hand.
class RawSimulatorTest : public testing::Test {
 protected:
  void SetUp() override {
    ::unlink(path.c_str());
    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    mainLoop.start();
    ASSERT_TRUE(backend.start(inbox));
    peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
    stopOnItsLoop(backend, mainLoop);
    ::close(listener);
    ::unlink(path.c_str());
  }

  void say(const platform::HidWireMessage& message) {
    const std::vector<uint8_t> bytes = message.encode();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      sent += static_cast<std::size_t>(n);
    }
  }
  void attach(platform::HidHandle handle) {
    platform::HidWireMessage message;
    message.kind = platform::HidWireMessage::attach;
    message.description = {handle, 0x1234, 0x5678, 64, 64};
    say(message);
  }
  void openReply(platform::HidHandle handle, bool ok) {
    platform::HidWireMessage message;
    message.kind = platform::HidWireMessage::openReply;
    message.description.handle = handle;
    message.ok = ok;
    say(message);
  }
  // Reads what the program wrote until an open request for this handle comes.
  bool awaitOpenRequest(platform::HidHandle handle) {
    uint8_t buffer[4096];
    for (;;) {
      while (auto message = decoder.next()) {
        if (message->kind == platform::HidWireMessage::open &&
            message->description.handle == handle) {
          return true;
        }
      }
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      decoder.feed(buffer, static_cast<std::size_t>(n));
    }
  }
  // Opens a handle never asked for before, the test answering as the simulator.
  std::shared_ptr<platform::HidConnection> openAnswered(platform::HidHandle handle,
                                                        platform::HidBackend::InputFilter filter) {
    auto opening = std::async(std::launch::async, [&] {
      return backend.open(
          handle,
          [&](uint8_t id, const uint8_t* data, std::size_t n) { inbox.report(id, data, n); },
          std::move(filter));
    });
    EXPECT_TRUE(awaitOpenRequest(handle));
    openReply(handle, true);
    return opening.get();
  }

  const std::string path =
      (std::filesystem::temp_directory_path() / ("tessaly-raw-" + std::to_string(getpid())))
          .string();
  int listener = -1;
  int peer = -1;
  platform::HidWireDecoder decoder;
  platform::StdLoop mainLoop;
  Inbox inbox;
  platform::SocketHidBackend backend{mainLoop, path};
};

using testsupport::threadWakeUps;

// The simulator taking our commands is no reason to wake the reader: only its answers are.
TEST_F(RawSimulatorTest, TheReaderSleepsWhileThePeerOnlyReads) {
  std::vector<long> before;
  for (int i = 0; i < 100; ++i) {  // the reader has named itself and gone to sleep
    before = threadWakeUps("hid-reader");
    std::this_thread::sleep_for(100ms);
    if (before.size() == 1 && threadWakeUps("hid-reader") == before) break;
  }
  ASSERT_EQ(before.size(), 1u);
  platform::HidWireMessage command;
  command.kind = platform::HidWireMessage::output;
  command.description.handle = 1;
  const auto heartbeat = HidCommandFrame::make(HidCommandFrame::kWired, 0x05);
  command.data.assign(heartbeat.begin(), heartbeat.end());
  const std::size_t size = command.encode().size();
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(backend.send(command));
    std::vector<uint8_t> taken(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::recv(peer, taken.data() + got, size - got, 0);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
  }
  std::this_thread::sleep_for(200ms);  // a wake-up, had there been one, has been counted
  EXPECT_EQ(threadWakeUps("hid-reader"), before);
}

// Opens and writes come from the main loop. A simulator that never answers an open is waited for
// once, not once per device; one that stops reading our writes counts as gone.
TEST_F(RawSimulatorTest, ASimulatorThatHangsHoldsTheMainLoopOnceAndOneThatStopsReadingIsGone) {
  for (platform::HidHandle handle = 1; handle <= 5; ++handle) attach(handle);
  ASSERT_TRUE(inbox.waitUntil([&] { return inbox.attached.size() == 5; }));

  const auto start = std::chrono::steady_clock::now();
  for (platform::HidHandle handle = 1; handle <= 5; ++handle) {
    EXPECT_EQ(backend.open(handle, {}), nullptr);
  }
  // One 2 s wait, not five (10 s).
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // A reply, however late, shows the simulator answers again: the next open waits for its own.
  openReply(1, false);
  attach(6);  // handled after the reply: the reader keeps the socket's order
  ASSERT_TRUE(inbox.waitUntil([&] { return inbox.attached.size() == 6; }));
  EXPECT_NE(openAnswered(6, {}), nullptr);

  // Now the simulator stops reading: writes fail within their bound instead of blocking, and the
  // simulator's devices count as unplugged.
  platform::HidWireMessage command;
  command.kind = platform::HidWireMessage::output;
  command.description.handle = 6;
  command.data.assign(2048, 0x5A);
  int accepted = 0;
  while (backend.send(command) && accepted < 100000) ++accepted;
  EXPECT_LT(accepted, 100000);
  EXPECT_FALSE(backend.send(command));
  EXPECT_TRUE(inbox.waitUntil([&] { return inbox.removed.size() == 6; }));
}

// Reports that come faster than the main loop handles them are bounded: what exceeds the bound is
// dropped, and reports flow again once the loop catches up.
TEST_F(RawSimulatorTest, AFloodOfReportsWhileTheMainLoopIsBusyIsBounded) {
  attach(1);
  ASSERT_TRUE(inbox.waitUntil([&] { return inbox.attached.size() == 1; }));
  std::atomic<int> seen{0};  // every report passes the filter first, on the reader thread
  auto connection = openAnswered(1, [&](uint8_t, const uint8_t*, std::size_t) {
    ++seen;
    return false;
  });
  ASSERT_NE(connection, nullptr);

  std::promise<void> release;
  mainLoop.post([done = release.get_future().share()] { done.wait(); });
  constexpr int kFlood = 3 * static_cast<int>(platform::SocketHidBackend::kMaxPosted);
  platform::HidWireMessage report;
  report.kind = platform::HidWireMessage::input;
  report.description.handle = 1;
  report.reportId = 5;
  report.data = {5, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < kFlood; ++i) say(report);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (seen.load() < kFlood && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(seen.load(), kFlood);
  release.set_value();
  std::promise<void> caughtUp;  // the loop runs tasks in order: the flood's are done before this
  mainLoop.post([&] { caughtUp.set_value(); });
  caughtUp.get_future().wait();

  report.reportId = 9;  // after the flood: gets through
  report.data[0] = 9;
  say(report);
  ASSERT_TRUE(
      inbox.waitUntil([&] { return !inbox.reports.empty() && inbox.reports.back()[0] == 9; }));
  std::lock_guard lock(inbox.mutex);
  const std::size_t flooded = inbox.reports.size() - 1;
  // The last flood report may slip past the bound while the loop starts to catch up.
  EXPECT_GE(flooded, platform::SocketHidBackend::kMaxPosted - 1);
  EXPECT_LE(flooded, platform::SocketHidBackend::kMaxPosted + 1);
  connection->close();
}

TEST(SocketHidBackend, NoSimulatorMeansDiscoveryCannotStart) {
  platform::StdLoop loop;
  Inbox inbox;
  platform::SocketHidBackend backend(loop, "/nonexistent/tessaly.sock");
  EXPECT_FALSE(backend.start(inbox));
}
