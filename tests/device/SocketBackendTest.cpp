// The socket backend against the simulator's server, both in this process on real threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "DevsimServer.h"
#include "device/HidCommandFrame.h"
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

}  // namespace

TEST(SocketHidBackend, AttachOpenCommandReplyAndRemovalAcrossTheSocket) {
  const std::string socket =
      (std::filesystem::temp_directory_path() / ("tessaly-sock-" + std::to_string(getpid())))
          .string();
  platform::StdLoop simLoop;
  simLoop.start();
  devsim::DevsimServer server(simLoop, socket, [](const std::string&) {});
  ASSERT_TRUE(server.start());
  simLoop.post([&] { server.plug(1); });

  platform::StdLoop mainLoop;
  mainLoop.start();
  Inbox inbox;
  platform::SocketHidBackend backend(mainLoop, socket);
  ASSERT_TRUE(backend.start(inbox));
  ASSERT_TRUE(inbox.waitUntil([&] { return inbox.attached.size() == 1; }));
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

TEST(SocketHidBackend, NoSimulatorMeansDiscoveryCannotStart) {
  platform::StdLoop loop;
  Inbox inbox;
  platform::SocketHidBackend backend(loop, "/nonexistent/tessaly.sock");
  EXPECT_FALSE(backend.start(inbox));
}
