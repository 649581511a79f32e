// The hidraw reader against a SOCK_SEQPACKET socket pair, which like a hidraw node gives one whole
// report per read.
#include "platform/linux/HidrawReader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ThreadWakeUps.h"

namespace {

struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> reports;

  void add(const uint8_t* data, std::size_t length) {
    std::lock_guard lock(mutex);
    reports.emplace_back(data, data + length);
    changed.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10),
                            [&] { return reports.size() >= count; });
  }
};

// The wake-ups of the one reader thread; -1 when it no longer runs.
long readerWakeUps() {
  const std::vector<long> counts = testsupport::threadWakeUps("hid-reader");
  return counts.empty() ? -1 : counts.front();
}

class HidrawReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0); }
  void TearDown() override {
    if (fds[1] >= 0) ::close(fds[1]);
  }
  // A reader of the socket pair's first end that records every report.
  std::unique_ptr<platform::HidrawReader> startReader() {
    return platform::HidrawReader::start(
        fds[0], 65, [this](const uint8_t* data, std::size_t n) { received.add(data, n); });
  }
  void send(std::vector<uint8_t> report) {
    ASSERT_EQ(::write(fds[1], report.data(), report.size()), static_cast<ssize_t>(report.size()));
  }

  int fds[2] = {-1, -1};
  Received received;
};

TEST_F(HidrawReaderTest, ReportsArriveWholeAndInOrder) {
  auto reader = startReader();
  ASSERT_TRUE(reader);
  send({0x05, 0xFE, 1, 0x68});
  send(std::vector<uint8_t>(64, 0x1B));
  send({0x00, 0x01, 0x21});
  ASSERT_TRUE(received.waitFor(3));
  std::lock_guard lock(received.mutex);
  EXPECT_EQ(received.reports[0], (std::vector<uint8_t>{0x05, 0xFE, 1, 0x68}));
  EXPECT_EQ(received.reports[1], std::vector<uint8_t>(64, 0x1B));
  EXPECT_EQ(received.reports[2], (std::vector<uint8_t>{0x00, 0x01, 0x21}));
}

// A device that sends nothing wakes nothing: the reader sleeps until a report or stop. (A reader
// that polled the device every 20 ms woke about 50 times a second.)
TEST_F(HidrawReaderTest, AnIdleReaderSleepsAndStopsAtOnce) {
  auto reader = startReader();
  ASSERT_TRUE(reader);
  send({0x05, 1});
  ASSERT_TRUE(received.waitFor(1));
  const long before = readerWakeUps();
  ASSERT_GE(before, 0) << "no thread called hid-reader";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_LE(readerWakeUps() - before, 2);
  const auto start = std::chrono::steady_clock::now();
  reader.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The device going away (end of file, as a removed node reads) ends the thread; nothing hangs.
TEST_F(HidrawReaderTest, TheDeviceGoingAwayEndsTheReader) {
  auto reader = startReader();
  ASSERT_TRUE(reader);
  send({0x05, 2});
  ASSERT_TRUE(received.waitFor(1));
  ::close(fds[1]);
  fds[1] = -1;
  // The thread ends by itself; no report after the end, and stopping it later is harmless.
  for (int i = 0; i < 200 && readerWakeUps() >= 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readerWakeUps(), -1) << "the reader still runs after the device went away";
  reader.reset();
  std::lock_guard lock(received.mutex);
  EXPECT_EQ(received.reports.size(), 1u);
}

}  // namespace
