#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ByteStream.h"
#include "platform/TimerHandle.h"

namespace platform {
class SecureRandom;
class StdLoop;
}  // namespace platform

// The serial queue that writes a socket's frames, one whole frame at a time, so frames never
// interleave whatever thread asks for them. A failed write shuts the stream down, which ends the
// connection thread's read; the error waits in takeError().
class WebSocketWriteQueue {
 public:
  struct Bounds {
    std::size_t bytes;      // all frames waiting
    std::size_t pongBytes;  // the pongs among them
  };

  WebSocketWriteQueue(platform::SecureRandom& random, const std::atomic<bool>& connected,
                      int64_t closeTimeoutMs, Bounds bounds);
  ~WebSocketWriteQueue();  // pending frames are dropped
  WebSocketWriteQueue(const WebSocketWriteQueue&) = delete;
  WebSocketWriteQueue& operator=(const WebSocketWriteQueue&) = delete;

  // A new connection's stream: no close frame sent yet, no error.
  void attach(std::shared_ptr<platform::ByteStream> stream);
  void detach();
  // Wakes whatever blocks on the stream (reads end, writes fail).
  void shutdownStream();

  // Queues a masked frame. Nothing is queued after a close frame: the protocol allows no frame
  // after it. Frames are written only while the socket counts as connected. A frame that would
  // take the queue past its bounds (a peer that stopped reading) shuts the stream down with an
  // error instead.
  void send(uint8_t opcode, std::vector<uint8_t> payload);
  // Shuts the current stream down after timeoutMs unless the handle is cancelled first.
  platform::TimerHandle shutdownAfter(int64_t timeoutMs);
  // Waits for the frames queued so far. A write still stuck after timeoutMs (a peer that stopped
  // reading) is ended by shutting the stream down.
  void drain(int64_t timeoutMs);
  std::optional<platform::StreamError> takeError();

 private:
  platform::StdLoop& loop();
  bool fitsLocked(uint8_t opcode, std::size_t size) const;
  void writeFrame(uint64_t generation, uint8_t opcode, const std::vector<uint8_t>& payload);
  bool writeAll(platform::ByteStream& stream, const std::vector<uint8_t>& frame);
  std::shared_ptr<platform::ByteStream> streamOf(uint64_t generation);
  void shutdownIfCurrent(uint64_t generation);

  platform::SecureRandom& random_;
  const std::atomic<bool>& connected_;
  int64_t closeTimeoutMs_;
  Bounds bounds_;
  std::size_t queuedBytes_ = 0;
  std::size_t queuedPongBytes_ = 0;
  std::mutex mutex_;
  std::unique_ptr<platform::StdLoop> loop_;  // created on the first write
  std::shared_ptr<platform::ByteStream> stream_;
  uint64_t generation_ = 0;
  bool closeQueued_ = false;
  std::optional<platform::StreamError> error_;
};
