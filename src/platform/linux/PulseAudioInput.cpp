/*
 * Captures 16-bit little-endian audio from the default PulseAudio source. start() opens a fresh
 * connection and launches a reader thread that hands each filled buffer to the callback on that
 * thread. stop() and pause() both go through halt(), which clears running_, joins the reader and
 * frees the connection. control_ serialises these calls, and errorMutex_ guards lastError_, which
 * the reader also writes. The callback's data lives in one reused buffer, so it holds only during
 * the call.
 */
#include "platform/linux/PulseAudioInput.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace platform {

PulseAudioInput::PulseAudioInput(const AudioFormat& format, std::size_t bufferBytes,
                                 std::size_t bufferCount, BufferCallback callback)
    : format_(format),
      bufferBytes_(bufferBytes),
      bufferCount_(bufferCount),
      callback_(std::move(callback)),
      buffer_(bufferBytes) {}

PulseAudioInput::~PulseAudioInput() {
  stop();
}

bool PulseAudioInput::start() {
  std::lock_guard<std::mutex> lock(control_);
  if (running_) return true;
  // A reader that ended on an error still needs joining and its connection closing.
  if (reader_.joinable()) reader_.join();
  if (stream_) {
    pa_simple_free(stream_);
    stream_ = nullptr;
  }
  pa_sample_spec sampleFormat{};
  sampleFormat.format = PA_SAMPLE_S16LE;
  sampleFormat.rate = static_cast<uint32_t>(format_.sampleRate);
  sampleFormat.channels = static_cast<uint8_t>(format_.channels);
  pa_buffer_attr attr{};
  // For example, 3200-byte buffers with a count of 4 give a maxlength of 12800. fragsize asks for
  // reads of one buffer.
  attr.maxlength = static_cast<uint32_t>(bufferBytes_ * bufferCount_);
  attr.fragsize = static_cast<uint32_t>(bufferBytes_);
  // Setting -1 leaves these fields to the server's defaults.
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  int error = 0;
  stream_ = pa_simple_new(nullptr, "Tessaly", PA_STREAM_RECORD, nullptr, "voice input",
                          &sampleFormat, nullptr, &attr, &error);
  if (!stream_) {
    std::lock_guard<std::mutex> errorLock(errorMutex_);
    lastError_ = pa_strerror(error);
    return false;
  }
  // Cleared so a reset requested while stopped does not discard the first buffer.
  flush_ = false;
  running_ = true;
  reader_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "pulse-reader");
    readLoop();
  });
  return true;
}

void PulseAudioInput::readLoop() {
  while (running_) {
    int error = 0;
    // Blocks until the buffer is full. On an error the thread ends but stays joinable, and the
    // next start or halt joins it.
    if (pa_simple_read(stream_, buffer_.data(), buffer_.size(), &error) < 0) {
      std::lock_guard<std::mutex> lock(errorMutex_);
      lastError_ = pa_strerror(error);
      running_ = false;
      break;
    }
    // The buffer read before the flush is dropped, not delivered.
    if (flush_.exchange(false)) {
      pa_simple_flush(stream_, nullptr);
      continue;
    }
    // A stop that arrives during the read drops this buffer rather than delivering it.
    if (!running_) break;
    callback_(buffer_.data(), buffer_.size());
  }
}

// Waits out at most the buffer being read, then closes the connection with what it holds.
void PulseAudioInput::halt() {
  std::lock_guard<std::mutex> lock(control_);
  running_ = false;
  if (reader_.joinable()) reader_.join();
  if (stream_) {
    pa_simple_free(stream_);
    stream_ = nullptr;
  }
}

void PulseAudioInput::stop() {
  halt();
}

void PulseAudioInput::pause() {
  halt();
}

void PulseAudioInput::reset() {
  flush_ = true;
}

std::string PulseAudioInput::lastError() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return lastError_;
}

std::unique_ptr<AudioInput> PulseAudioInputFactory::makeInput(const AudioFormat& format,
                                                              std::size_t bufferBytes,
                                                              std::size_t bufferCount,
                                                              AudioInput::BufferCallback callback) {
  return std::make_unique<PulseAudioInput>(format, bufferBytes, bufferCount, std::move(callback));
}

}  // namespace platform
