#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioInput.h"

struct pa_simple;

namespace platform {

// Default-source capture through the PulseAudio simple API (PipeWire serves it too). A reader
// thread blocks in pa_simple_read for each buffer; the server holds at most bufferCount buffers.
// The connection is opened by start() and closed by stop() and pause(), so nothing accumulates
// while not capturing.
class PulseAudioInput final : public AudioInput {
 public:
  PulseAudioInput(const AudioFormat& format, std::size_t bufferBytes, std::size_t bufferCount,
                  BufferCallback callback);
  ~PulseAudioInput() override;
  PulseAudioInput(const PulseAudioInput&) = delete;
  PulseAudioInput& operator=(const PulseAudioInput&) = delete;

  bool start() override;
  void stop() override;
  void pause() override;
  void reset() override;

  std::string lastError() const override;

 private:
  void readLoop();
  void halt();

  AudioFormat format_;
  std::size_t bufferBytes_;
  std::size_t bufferCount_;
  BufferCallback callback_;

  std::mutex control_;  // start/stop/pause from the owner's threads
  pa_simple* stream_ = nullptr;
  std::thread reader_;
  std::atomic<bool> running_{false};
  std::atomic<bool> flush_{false};
  std::vector<uint8_t> buffer_;
  mutable std::mutex errorMutex_;
  std::string lastError_;
};

class PulseAudioInputFactory final : public AudioInputFactory {
 public:
  std::unique_ptr<AudioInput> makeInput(const AudioFormat& format, std::size_t bufferBytes,
                                        std::size_t bufferCount,
                                        AudioInput::BufferCallback callback) override;
};

}  // namespace platform
