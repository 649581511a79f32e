#pragma once

#include <cstdint>
#include <string>

// Receives what a microphone capture produces. audioBack runs on the capture thread, volumeBack
// on the level queue: implementations must accept calls from both.
class QvAudioToolDelegate {
 public:
  virtual ~QvAudioToolDelegate() = default;
  // Base64 text of one recorded buffer.
  virtual void audioBack(const std::string& base64) { (void)base64; }
  // Loudness of that buffer in decibels.
  virtual void volumeBack(int64_t level) { (void)level; }
};
