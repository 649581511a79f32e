#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "net/WebSocketMaskPool.h"
#include "platform/ByteStream.h"
#include "platform/TimerHandle.h"

namespace platform {
class Loop;
class QueueFactory;
class SecureRandom;
}  // namespace platform

// Writes a socket's frames, one whole frame at a time, so frames never interleave whatever thread
// asks for them. With nothing pending a frame is sent at once on the caller's thread without
// waiting; what does not fit, and everything after it, goes through a serial queue of its own,
// in order. A failed write shuts the stream down, which ends the connection thread's read; the
// error waits in takeError().
class WebSocketWriteQueue {
 public:
  struct Bounds {
    std::size_t bytes;      // all frames waiting
    std::size_t pongBytes;  // the pongs among them
  };

  // The serial queue comes from queues, or is a thread of its own when there is none.
  WebSocketWriteQueue(platform::SecureRandom& random, const std::atomic<bool>& connected,
                      int64_t closeTimeoutMs, Bounds bounds,
                      platform::QueueFactory* queues = nullptr);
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
  // The same from bytes the caller keeps, masked straight from them into the frame.
  void sendCopy(uint8_t opcode, const uint8_t* data, std::size_t size);
  // Shuts the current stream down after timeoutMs unless the handle is cancelled first.
  platform::TimerHandle shutdownAfter(int64_t timeoutMs);
  // Waits for the frames queued so far. A write still stuck after timeoutMs (a peer that stopped
  // reading) is ended by shutting the stream down.
  void drain(int64_t timeoutMs);
  std::optional<platform::StreamError> takeError();

 private:
  // A frame cut into at most two pieces: a small frame whole, a large one as its header and the
  // payload masked in place (no copy of a large message).
  struct Frame {
    uint8_t opcode = 0;
    std::vector<uint8_t> head;
    std::vector<uint8_t> body;
    std::size_t sent = 0;  // bytes of head, then body, already written
    std::size_t size() const { return head.size() + body.size(); }
    // The bytes still to write in the current piece.
    const uint8_t* rest(std::size_t& count) const;
  };

  platform::Loop& loop();
  bool fitsLocked(uint8_t opcode, std::size_t size) const;
  // False when the frame may not go: after a close, without a stream, or past the bounds.
  bool admitLocked(uint8_t opcode, std::size_t size);
  bool nextMaskLocked(std::array<uint8_t, 4>& mask);
  // At once when nothing waits and the socket takes it, else through the serial queue.
  void dispatchLocked(Frame frame, std::size_t payloadSize);
  // Sends what goes without waiting; true when the whole frame went.
  bool trySendLocked(Frame& frame);
  void enqueueLocked(Frame frame, std::size_t payloadSize);
  void writeFrame(uint64_t generation, Frame& frame);
  bool writeAll(platform::ByteStream& stream, Frame& frame);
  void wroteCloseLocked(uint64_t generation);
  std::shared_ptr<platform::ByteStream> streamOf(uint64_t generation);
  void shutdownIfCurrent(uint64_t generation);

  const std::atomic<bool>& connected_;
  int64_t closeTimeoutMs_;
  Bounds bounds_;
  std::size_t queuedBytes_ = 0;
  std::size_t queuedPongBytes_ = 0;
  std::size_t pendingFrames_ = 0;  // frames handed to the serial queue and not yet written
  std::mutex mutex_;
  platform::QueueFactory* queues_;
  std::shared_ptr<platform::Loop> loop_;  // made when first needed
  std::shared_ptr<platform::ByteStream> stream_;
  uint64_t generation_ = 0;
  bool closeQueued_ = false;
  std::optional<platform::StreamError> error_;
  WebSocketMaskPool masks_;
};
