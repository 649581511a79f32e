/*
 * Turns payloads into masked WebSocket frames and writes each one whole on the current stream. A
 * frame goes straight out from the caller's thread when it can, or later on a lazily made serial
 * loop. Shared state is guarded by mutex_, and the *Locked methods expect it held. A generation
 * counter, bumped by attach() and detach(), tags each queued frame and timer, so work meant for an
 * earlier stream finds no stream in streamOf() and does nothing. Byte counts of queued frames feed
 * the bounds check, and the first error is kept until takeError().
 */
#include "net/WebSocketWriteQueue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>

#include "net/WebSocketFrameWriter.h"
#include "platform/SecureRandom.h"
#include "platform/std/StdLoop.h"

WebSocketWriteQueue::WebSocketWriteQueue(platform::SecureRandom& random,
                                         const std::atomic<bool>& connected, int64_t closeTimeoutMs,
                                         Bounds bounds, platform::QueueFactory* queues)
    : connected_(connected),
      closeTimeoutMs_(closeTimeoutMs),
      bounds_(bounds),
      queues_(queues),
      masks_(random) {}

WebSocketWriteQueue::~WebSocketWriteQueue() {
  // Shutting the stream down first ends a write blocked on the loop thread, so the loop can finish
  // its task.
  shutdownStream();
  std::shared_ptr<platform::Loop> loop;
  {
    std::lock_guard lock(mutex_);
    // The loop is released outside the lock because its current task takes mutex_ when it
    // finishes; waiting for that task while holding the lock would never return.
    loop = std::move(loop_);
  }
  loop.reset();  // a serial queue ends its thread here, after the task in progress
}

void WebSocketWriteQueue::attach(std::shared_ptr<platform::ByteStream> stream) {
  std::lock_guard lock(mutex_);
  stream_ = std::move(stream);
  ++generation_;
  // A fresh stream may carry a close frame again and starts without an error.
  closeQueued_ = false;
  error_.reset();
}

void WebSocketWriteQueue::detach() {
  std::lock_guard lock(mutex_);
  stream_.reset();
  ++generation_;
}

void WebSocketWriteQueue::shutdownStream() {
  std::lock_guard lock(mutex_);
  if (stream_) stream_->shutdown();
}

platform::Loop& WebSocketWriteQueue::loop() {
  // Every caller holds mutex_, which keeps two threads from both making a loop.
  if (!loop_) {
    if (queues_) {
      loop_ = queues_->makeSerialQueue("com.quorvel.websocket.write");
    } else {
      auto own = std::make_shared<platform::StdLoop>();
      own->start();
      loop_ = std::move(own);
    }
  }
  return *loop_;
}

namespace {
// Up to this size a frame is copied into one buffer so it leaves in one call.
constexpr std::size_t kCopyLimit = 16 * 1024;
}  // namespace

const uint8_t* WebSocketWriteQueue::Frame::rest(std::size_t& count) const {
  // Example: a 14-byte head, a 100-byte body and sent 10 give 4 bytes from the head; sent 20 gives
  // 94 bytes starting at body offset 6.
  if (sent < head.size()) {
    count = head.size() - sent;
    return head.data() + sent;
  }
  count = size() - sent;
  return body.data() + (sent - head.size());
}

void WebSocketWriteQueue::send(uint8_t opcode, std::vector<uint8_t> payload) {
  std::lock_guard lock(mutex_);
  const std::size_t size = payload.size();
  std::array<uint8_t, 4> mask{};
  // A full queue or a failed mask source leaves an error in error_; after a close or without a
  // stream the frame is just dropped.
  if (!admitLocked(opcode, size) || !nextMaskLocked(mask)) return;
  Frame frame;
  frame.opcode = opcode;
  // Up to 16 KiB the payload is masked while it is copied into one buffer; above that only the
  // header is built, and the moved payload is masked in place.
  if (size <= kCopyLimit) {
    frame.head = WebSocketFrameWriter::encode(opcode, payload.data(), size, mask);
  } else {
    std::array<uint8_t, WebSocketFrameWriter::kMaxHeaderSize> header{};
    const std::size_t headerSize = WebSocketFrameWriter::encodeHeader(opcode, size, mask, header);
    frame.head.assign(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(headerSize));
    WebSocketFrameWriter::mask(payload.data(), payload.data(), size, mask);
    frame.body = std::move(payload);
  }
  dispatchLocked(std::move(frame), size);
}

void WebSocketWriteQueue::sendCopy(uint8_t opcode, const uint8_t* data, std::size_t size) {
  // Whatever the size, the payload is masked as it is copied behind the header: one pass over
  // it, and the frame leaves in one piece.
  std::lock_guard lock(mutex_);
  std::array<uint8_t, 4> mask{};
  if (!admitLocked(opcode, size) || !nextMaskLocked(mask)) return;
  Frame frame;
  frame.opcode = opcode;
  frame.head = WebSocketFrameWriter::encode(opcode, data, size, mask);
  dispatchLocked(std::move(frame), size);
}

bool WebSocketWriteQueue::admitLocked(uint8_t opcode, std::size_t size) {
  if (closeQueued_ || !stream_) return false;
  // On overflow the stream is shut down and closeQueued_ is set, so every later send is refused
  // too.
  if (!fitsLocked(opcode, size)) {
    if (!error_)
      error_ = platform::StreamError{"QvWebSocket", 1, "write queue full: the peer is not reading"};
    stream_->shutdown();
    closeQueued_ = true;  // nothing more goes out on this stream
    return false;
  }
  // A close frame blocks everything after it; any other opcode leaves the flag false.
  closeQueued_ = opcode == WebSocketFrameWriter::opClose;
  return true;
}

bool WebSocketWriteQueue::nextMaskLocked(std::array<uint8_t, 4>& mask) {
  if (masks_.next(mask)) return true;
  if (!error_) error_ = platform::StreamError{"posix", 0, "secure random source failed"};
  stream_->shutdown();
  return false;
}

void WebSocketWriteQueue::dispatchLocked(Frame frame, std::size_t payloadSize) {
  // A frame is sent directly only when nothing is queued, so it never overtakes one still on the
  // loop. A partial direct write keeps frame.sent, so the queued task writes only the remainder.
  if (pendingFrames_ == 0 && connected_ && trySendLocked(frame)) return;
  enqueueLocked(std::move(frame), payloadSize);
}

bool WebSocketWriteQueue::trySendLocked(Frame& frame) {
  while (frame.sent < frame.size()) {
    std::size_t left = 0;
    const uint8_t* data = frame.rest(left);
    auto result = stream_->tryWrite(data, left);
    // An error still counts as handled, so the frame is not queued for a stream that is already
    // shut down.
    if (!result.ok()) {
      if (!error_) error_ = result.error;
      stream_->shutdown();
      return true;  // the frame is done with: nothing more goes out on this stream
    }
    // Zero bytes means the socket would block.
    if (result.count == 0) return false;
    frame.sent += result.count;
  }
  if (frame.opcode == WebSocketFrameWriter::opClose) wroteCloseLocked(generation_);
  return true;
}

void WebSocketWriteQueue::enqueueLocked(Frame frame, std::size_t payloadSize) {
  const bool pong = frame.opcode == WebSocketFrameWriter::opPong;
  // Counted before posting and taken off after the task runs, whether the frame was written or
  // dropped.
  queuedBytes_ += payloadSize;
  if (pong) queuedPongBytes_ += payloadSize;
  ++pendingFrames_;
  uint64_t generation = generation_;
  loop().post([this, generation, pong, payloadSize, frame = std::move(frame)]() mutable {
    writeFrame(generation, frame);
    std::lock_guard done(mutex_);
    queuedBytes_ -= payloadSize;
    if (pong) queuedPongBytes_ -= payloadSize;
    --pendingFrames_;
  });
}

bool WebSocketWriteQueue::fitsLocked(uint8_t opcode, std::size_t size) const {
  auto fits = [size](std::size_t queued, std::size_t bound) {
    // The room left is the bound minus what is queued, floored at zero to avoid unsigned wrap:
    // with a bound of 1000 and 700 queued, 300 bytes fit and 301 do not.
    return size <= bound - std::min(queued, bound);
  };
  if (!fits(queuedBytes_, bounds_.bytes)) return false;
  return opcode != WebSocketFrameWriter::opPong || fits(queuedPongBytes_, bounds_.pongBytes);
}

platform::TimerHandle WebSocketWriteQueue::shutdownAfter(int64_t timeoutMs) {
  std::lock_guard lock(mutex_);
  uint64_t generation = generation_;
  // The timer is tied to the current generation, so after attach() or detach() it leaves the new
  // stream alone.
  return loop().postDelayed(timeoutMs, [this, generation] { shutdownIfCurrent(generation); });
}

void WebSocketWriteQueue::writeFrame(uint64_t generation, Frame& frame) {
  auto stream = streamOf(generation);
  // The frame is dropped when its stream was replaced or the socket no longer counts as connected.
  if (!stream || !connected_) return;
  if (!writeAll(*stream, frame)) return;
  if (frame.opcode == WebSocketFrameWriter::opClose) {
    std::lock_guard lock(mutex_);
    // wroteCloseLocked() uses loop(), which needs mutex_ held.
    wroteCloseLocked(generation);
  }
}

void WebSocketWriteQueue::wroteCloseLocked(uint64_t generation) {
  // A server that never answers our close must not keep the connection open for ever.
  loop().postDelayed(closeTimeoutMs_, [this, generation] { shutdownIfCurrent(generation); });
}

bool WebSocketWriteQueue::writeAll(platform::ByteStream& stream, Frame& frame) {
  while (frame.sent < frame.size()) {
    if (!connected_) return false;  // torn down meanwhile: stop quietly
    std::size_t left = 0;
    const uint8_t* data = frame.rest(left);
    auto result = stream.write(data, left);
    // This is a blocking write, so writing zero bytes is treated as a failure, like an error.
    if (!result.ok() || result.count == 0) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = result.error;  // an empty description means "no stream error"
      stream.shutdown();
      return false;
    }
    frame.sent += result.count;
  }
  return true;
}

std::shared_ptr<platform::ByteStream> WebSocketWriteQueue::streamOf(uint64_t generation) {
  std::lock_guard lock(mutex_);
  return generation == generation_ ? stream_ : nullptr;
}

void WebSocketWriteQueue::shutdownIfCurrent(uint64_t generation) {
  if (auto stream = streamOf(generation)) stream->shutdown();
}

void WebSocketWriteQueue::drain(int64_t timeoutMs) {
  std::promise<void> drained;
  auto done = drained.get_future();
  {
    std::lock_guard lock(mutex_);
    if (!loop_) return;
    // The loop runs tasks in order, so this marker runs only after every frame posted before it.
    loop_->post([&drained] { drained.set_value(); });
  }
  if (done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) return;
  // Shutting the stream down makes the stuck write fail, after which the loop reaches the marker
  // and the second wait returns.
  shutdownStream();
  done.wait();
}

std::optional<platform::StreamError> WebSocketWriteQueue::takeError() {
  std::lock_guard lock(mutex_);
  // Taking the error clears it, so a later failure can be recorded.
  auto error = std::move(error_);
  error_.reset();
  return error;
}
