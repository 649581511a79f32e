// The write queue against a stream in memory: frames go out whole and in order whichever path
// they take, and mask keys come from few calls to the random source.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/WebSocketFrameWriter.h"
#include "net/WebSocketMaskPool.h"
#include "net/WebSocketWriteQueue.h"
#include "platform/SecureRandom.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CountingRandom final : public platform::SecureRandom {
 public:
  bool fill(uint8_t* data, std::size_t size) override {
    ++calls;
    if (failing) return false;
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(next++);
    return true;
  }
  std::atomic<int> calls{0};
  std::atomic<bool> failing{false};
  uint8_t next = 1;
};

// Takes at most tryBudget bytes without waiting (then says "would block"); blocking writes take
// everything. Records which thread wrote.
class MemoryStream final : public platform::ByteStream {
 public:
  platform::IoResult read(uint8_t*, std::size_t) override { return platform::IoResult::ended(); }
  platform::IoResult write(const uint8_t* data, std::size_t size) override {
    std::lock_guard lock(mutex);
    out.insert(out.end(), data, data + size);
    blockingWrites++;
    return platform::IoResult::bytes(size);
  }
  platform::IoResult tryWrite(const uint8_t* data, std::size_t size) override {
    std::lock_guard lock(mutex);
    const std::size_t take = std::min(size, tryBudget);
    tryBudget -= take;
    out.insert(out.end(), data, data + take);
    return platform::IoResult::bytes(take);
  }
  void shutdown() override {}

  std::mutex mutex;
  Bytes out;
  std::size_t tryBudget = SIZE_MAX;
  int blockingWrites = 0;
};

// Unmasks the client frames in a byte string (single-frame messages only).
std::vector<Bytes> payloads(const Bytes& wire) {
  std::vector<Bytes> found;
  std::size_t at = 0;
  while (at + 2 <= wire.size()) {
    uint64_t length = wire[at + 1] & 0x7F;
    std::size_t header = 2;
    if (length >= 126) {
      const int extra = length == 126 ? 2 : 8;
      length = 0;
      for (int i = 0; i < extra; ++i) length = (length << 8) | wire[at + 2 + i];
      header += extra;
    }
    const uint8_t* mask = &wire[at + header];
    header += 4;
    EXPECT_LE(at + header + length, wire.size());
    if (at + header + length > wire.size()) break;
    Bytes payload(length);
    for (std::size_t i = 0; i < length; ++i) payload[i] = wire[at + header + i] ^ mask[i % 4];
    found.push_back(std::move(payload));
    at += header + length;
  }
  EXPECT_EQ(at, wire.size());
  return found;
}

Bytes message(std::size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

class WebSocketWriteQueueTest : public testing::Test {
 protected:
  WebSocketWriteQueueTest() : queue(random, connected, 5000, {64 << 20, 64 << 10}) {
    queue.attach(stream);
  }

  CountingRandom random;
  std::atomic<bool> connected{true};
  std::shared_ptr<MemoryStream> stream = std::make_shared<MemoryStream>();
  WebSocketWriteQueue queue;
};

TEST_F(WebSocketWriteQueueTest, WritesAtOnceOnTheCallersThreadWhenNothingWaits) {
  queue.send(WebSocketFrameWriter::opText, message(32, 1));
  // No drain: the frame is already on the stream, written without the queue's thread.
  std::lock_guard lock(stream->mutex);
  EXPECT_EQ(payloads(stream->out), std::vector<Bytes>{message(32, 1)});
  EXPECT_EQ(stream->blockingWrites, 0);
}

TEST_F(WebSocketWriteQueueTest, FramesKeepTheirOrderAcrossAStreamThatWouldBlock) {
  // The second frame stops halfway: its rest and every later frame wait their turn.
  const std::vector<Bytes> sent{message(100, 1), message(300, 2), message(70000, 3), message(5, 4),
                                message(20000, 5)};
  stream->tryBudget = 100 + 6 + 150;
  for (const Bytes& bytes : sent) queue.send(WebSocketFrameWriter::opBinary, bytes);
  stream->tryBudget = SIZE_MAX;  // a frame sent now must still queue behind the others
  queue.send(WebSocketFrameWriter::opBinary, message(9, 6));
  queue.drain(10000);
  std::lock_guard lock(stream->mutex);
  auto expected = sent;
  expected.push_back(message(9, 6));
  EXPECT_EQ(payloads(stream->out), expected);
  EXPECT_GT(stream->blockingWrites, 0);
}

TEST_F(WebSocketWriteQueueTest, MaskKeysComeFromFewRandomCalls) {
  for (int i = 0; i < 500; ++i) queue.send(WebSocketFrameWriter::opText, message(8, 1));
  queue.drain(10000);
  EXPECT_EQ(payloads(stream->out).size(), 500u);
  EXPECT_LE(random.calls.load(), 2);
}

TEST_F(WebSocketWriteQueueTest, FailingRandomSourceEndsTheStreamWithAnError) {
  random.failing = true;
  queue.send(WebSocketFrameWriter::opText, message(8, 1));
  queue.drain(10000);
  EXPECT_TRUE(stream->out.empty());
  auto error = queue.takeError();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->description.find("random"), std::string::npos);
}

TEST(WebSocketMaskPool, KeysAreFreshBytesAndAFailedRefillHandsOutNone) {
  CountingRandom random;
  WebSocketMaskPool pool(random);
  std::array<uint8_t, 4> first{}, second{};
  ASSERT_TRUE(pool.next(first));
  ASSERT_TRUE(pool.next(second));
  EXPECT_EQ(first, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(second, (std::array<uint8_t, 4>{5, 6, 7, 8}));
  for (std::size_t i = 2; i < WebSocketMaskPool::kBlockSize / 4; ++i) ASSERT_TRUE(pool.next(first));
  EXPECT_EQ(random.calls.load(), 1);
  random.failing = true;
  EXPECT_FALSE(pool.next(first));
  EXPECT_FALSE(pool.next(first));  // still none: the failed block is not used
  random.failing = false;
  EXPECT_TRUE(pool.next(first));
}

}  // namespace
