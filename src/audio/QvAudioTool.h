#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/QvAudioToolDelegate.h"
#include "platform/AudioInput.h"
#include "platform/Loop.h"

// Records the default input as 16 kHz 16-bit mono PCM in 40 ms buffers, hands each buffer to the
// delegate as Base64 on the capture thread and its level from the serial "com.quorvel.volume"
// queue. One object per voice function; dropping it stops and releases the input.
class QvAudioTool {
 public:
  static constexpr std::size_t kFrameSize = 1280;  // bytes: 640 samples, 40 ms
  static constexpr std::size_t kBufferCount = 3;
  static constexpr const char* kVolumeQueueLabel = "com.quorvel.volume";

  QvAudioTool(platform::AudioInputFactory& inputs, platform::QueueFactory& queues);
  ~QvAudioTool();
  QvAudioTool(const QvAudioTool&) = delete;
  QvAudioTool& operator=(const QvAudioTool&) = delete;

  // Held weakly: a delegate gone before a late level simply misses it.
  void setAudioDelegate(std::weak_ptr<QvAudioToolDelegate> delegate);

  bool start();
  void stop();
  void pause();
  void resetData();

  // Encodes one buffer for the delegate and queues its level; capture thread.
  void processAudioBuffer(const uint8_t* data, std::size_t size);

 private:
  // The capture state: format, input, buffer size, position and whether buffers go round again.
  struct CaptureRecord {
    platform::AudioFormat format;
    std::unique_ptr<platform::AudioInput> queue;
    std::size_t frameSize = kFrameSize;
    std::atomic<int64_t> recPtr{0};
    std::atomic<bool> run{true};
  };

  void inputCallback(const uint8_t* data, std::size_t size);
  void sendAudio(const std::string& base64);
  // Runs on the level queue, possibly after this object is gone: it holds only the delegate.
  static void sendVolume(const std::weak_ptr<QvAudioToolDelegate>& target, int64_t level);
  std::shared_ptr<QvAudioToolDelegate> delegate() const;

  std::shared_ptr<platform::Loop> queue_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<QvAudioToolDelegate> audioDelegate_;
  CaptureRecord aqc_;
};
