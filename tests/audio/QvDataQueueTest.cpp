/*
 * Exercises a first-in first-out queue of string chunks. add appends a chunk; next hands back the
 * oldest one, or nullopt once the queue is empty; count, isEmpty and clear report or drop what is
 * queued. The second test adds from four threads while this thread takes chunks, and checks that
 * none is lost or reordered within a producer.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "audio/QvDataQueue.h"

namespace {

TEST(QvDataQueue, HandsChunksOutOldestFirst) {
  QvDataQueue queue;
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.next(), std::nullopt);  // empty stays empty
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.count(), 0u);

  queue.add("a");
  queue.add("b");
  queue.add("c");
  EXPECT_EQ(queue.count(), 3u);
  EXPECT_EQ(queue.next(), "a");
  EXPECT_EQ(queue.next(), "b");
  EXPECT_EQ(queue.count(), 1u);
  queue.add("d");
  // clear drops the pending chunk "d", so next yields nullopt rather than that chunk.
  queue.clear();
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.next(), std::nullopt);
}

TEST(QvDataQueue, ProducersAndAConsumerOnOtherThreadsLoseNothing) {
  QvDataQueue queue;
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) queue.add(std::to_string(p) + ":" + std::to_string(i));
    });
  }
  std::vector<int> nextExpected(kProducers, 0);
  int received = 0;
  bool inOrder = true;
  while (received < kProducers * kEach) {
    auto chunk = queue.next();
    if (!chunk) {
      std::this_thread::yield();
      continue;
    }
    const auto colon = chunk->find(':');
    const int p = std::stoi(chunk->substr(0, colon));
    const int i = std::stoi(chunk->substr(colon + 1));
    // Each producer numbers its chunks from 0, so chunk i of producer p must arrive right after
    // its chunk i-1; chunks from different producers may interleave freely.
    inOrder = inOrder && i == nextExpected[p];
    nextExpected[p] = i + 1;
    ++received;
  }
  for (auto& t : producers) t.join();
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(nextExpected, std::vector<int>(kProducers, kEach));
}

}  // namespace
