#pragma once

#include <cstdint>

#include "device/DictationSink.h"

// What a device's voice function does beyond the device and the recording slot: the dictation
// client, the computer microphone, the voice-level and correction windows, select-text
// translation and where the device's audio goes. The voice session, audio and translation
// subsystems implement it; every operation does nothing by default.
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

  // Where the device's audio goes while a function runs; none while there is no dictation
  // client, and then the audio is neither decoded nor buffered.
  virtual DictationSink* dictation() { return nullptr; }
  // The level of one delivered audio chunk for the voice-level window (nothing while it does not
  // exist).
  virtual void addVolume(double /*level*/) {}
};
