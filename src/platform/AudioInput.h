#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Linear PCM, signed 16-bit little-endian, interleaved.
struct AudioFormat {
  int sampleRate = 16000;
  int channels = 1;
};

// Capture from the default input device in buffers of a fixed size. The callback runs on a
// thread of the implementation's own, one buffer at a time; a buffer may hold fewer bytes than
// asked for (none at all, even), and its memory is reused once the callback returns.
class AudioInput {
 public:
  using BufferCallback = std::function<void(const uint8_t* data, std::size_t size)>;

  virtual ~AudioInput() = default;

  // Starts or resumes capture; false when the audio system refuses.
  virtual bool start() = 0;
  // Stops at once; audio not yet handed over is discarded. No callback runs after it returns.
  virtual void stop() = 0;
  // Stops handing over buffers until start(); nothing recorded meanwhile is kept.
  virtual void pause() = 0;
  // Discards audio recorded but not yet handed over.
  virtual void reset() = 0;
  // Why the last start() failed or capture ended, for the log; empty when unknown.
  virtual std::string lastError() const { return {}; }
};

class AudioInputFactory {
 public:
  virtual ~AudioInputFactory() = default;
  // An input that is not started yet; bufferCount buffers of bufferBytes circulate.
  virtual std::unique_ptr<AudioInput> makeInput(const AudioFormat& format, std::size_t bufferBytes,
                                                std::size_t bufferCount,
                                                AudioInput::BufferCallback callback) = 0;
};

}  // namespace platform
