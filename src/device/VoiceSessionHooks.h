#pragma once

#include <cstddef>
#include <cstdint>

// What a device's voice function does beyond the device and the recording slot: the dictation
// client, the computer microphone, the voice-level and correction windows, select-text
// translation and the audio path. The voice session, audio and translation subsystems implement
// it; every operation does nothing by default.
class VoiceSessionHooks {
 public:
  virtual ~VoiceSessionHooks() = default;

  virtual void dictationDisconnect() {}
  virtual void dictationConnect(int64_t /*asrType*/, int64_t /*typingMode*/) {}
  virtual void dictationDestroy() {}

  // Models that record from the computer: start replaces any running capture.
  virtual void startMicrophone() {}
  virtual void stopMicrophone() {}

  virtual void startWave() {}
  virtual void stopWave() {}
  // Select-text translation.
  virtual void startHC() {}

  // One audio report that passed the gate while a voice function runs: type 1 encoded (60 bytes
  // of three device frames), type 2 PCM (56 bytes).
  virtual void sigAudioData(const uint8_t* /*payload*/, std::size_t /*length*/, int /*type*/) {}
};
