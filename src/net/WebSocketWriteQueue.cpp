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
                                         Bounds bounds)
    : random_(random), connected_(connected), closeTimeoutMs_(closeTimeoutMs), bounds_(bounds) {}

WebSocketWriteQueue::~WebSocketWriteQueue() {
  shutdownStream();
  std::unique_ptr<platform::StdLoop> loop;
  {
    std::lock_guard lock(mutex_);
    loop = std::move(loop_);
  }
  if (loop) loop->stop();
}

void WebSocketWriteQueue::attach(std::shared_ptr<platform::ByteStream> stream) {
  std::lock_guard lock(mutex_);
  stream_ = std::move(stream);
  ++generation_;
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

platform::StdLoop& WebSocketWriteQueue::loop() {
  if (!loop_) {
    loop_ = std::make_unique<platform::StdLoop>();
    loop_->start();
  }
  return *loop_;
}

void WebSocketWriteQueue::send(uint8_t opcode, std::vector<uint8_t> payload) {
  std::lock_guard lock(mutex_);
  if (closeQueued_ || !stream_) return;
  const std::size_t size = payload.size();
  if (!fitsLocked(opcode, size)) {
    if (!error_)
      error_ = platform::StreamError{"QvWebSocket", 1, "write queue full: the peer is not reading"};
    stream_->shutdown();
    closeQueued_ = true;  // nothing more goes out on this stream
    return;
  }
  const bool pong = opcode == WebSocketFrameWriter::opPong;
  queuedBytes_ += size;
  if (pong) queuedPongBytes_ += size;
  closeQueued_ = opcode == WebSocketFrameWriter::opClose;
  uint64_t generation = generation_;
  loop().post([this, generation, opcode, pong, payload = std::move(payload)] {
    writeFrame(generation, opcode, payload);
    std::lock_guard done(mutex_);
    queuedBytes_ -= payload.size();
    if (pong) queuedPongBytes_ -= payload.size();
  });
}

bool WebSocketWriteQueue::fitsLocked(uint8_t opcode, std::size_t size) const {
  auto fits = [size](std::size_t queued, std::size_t bound) {
    return size <= bound - std::min(queued, bound);
  };
  if (!fits(queuedBytes_, bounds_.bytes)) return false;
  return opcode != WebSocketFrameWriter::opPong || fits(queuedPongBytes_, bounds_.pongBytes);
}

platform::TimerHandle WebSocketWriteQueue::shutdownAfter(int64_t timeoutMs) {
  std::lock_guard lock(mutex_);
  uint64_t generation = generation_;
  return loop().postDelayed(timeoutMs, [this, generation] { shutdownIfCurrent(generation); });
}

void WebSocketWriteQueue::writeFrame(uint64_t generation, uint8_t opcode,
                                     const std::vector<uint8_t>& payload) {
  auto stream = streamOf(generation);
  if (!stream || !connected_) return;
  std::array<uint8_t, 4> mask{};
  if (!random_.fill(mask.data(), mask.size())) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = platform::StreamError{"posix", 0, "secure random source failed"};
    stream->shutdown();
    return;
  }
  auto frame = WebSocketFrameWriter::encode(opcode, payload.data(), payload.size(), mask);
  if (!writeAll(*stream, frame)) return;
  if (opcode == WebSocketFrameWriter::opClose) {
    // A server that never answers our close must not keep the connection open for ever.
    std::lock_guard lock(mutex_);
    loop_->postDelayed(closeTimeoutMs_, [this, generation] { shutdownIfCurrent(generation); });
  }
}

bool WebSocketWriteQueue::writeAll(platform::ByteStream& stream,
                                   const std::vector<uint8_t>& frame) {
  std::size_t written = 0;
  while (written < frame.size()) {
    if (!connected_) return false;  // torn down meanwhile: stop quietly
    auto result = stream.write(frame.data() + written, frame.size() - written);
    if (!result.ok() || result.count == 0) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = result.error;  // an empty description means "no stream error"
      stream.shutdown();
      return false;
    }
    written += result.count;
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
    loop_->post([&drained] { drained.set_value(); });
  }
  if (done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) return;
  shutdownStream();
  done.wait();
}

std::optional<platform::StreamError> WebSocketWriteQueue::takeError() {
  std::lock_guard lock(mutex_);
  auto error = std::move(error_);
  error_.reset();
  return error;
}
