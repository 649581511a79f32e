#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/VoiceSessionHooks.h"

class QvConfig;

// The four voice functions.
// The voice functions, numbered by their product function codes (ASRTYPE); 16 is none running.
enum class VoiceFunction : int64_t { asr = 0, tra = 1, ai = 2, control = 3 };
// The pop-up while speaking ("wave_mode"), with the stored numbers.
enum class WaveMode : int64_t { iconAndText = 0, volumeBar = 1 };

// One device's hold on the application-wide recording slot ("record_id") and the state of its
// running voice function: claim and free, the function code, the typing options captured at start.
class RecordingSlot {
 public:
  // The device side of a voice function.
  class Host {
   public:
    virtual ~Host() = default;
    virtual void startRecord() = 0;
    virtual void stopRecord() = 0;
    virtual std::optional<std::string> voiceModel() const = 0;
    virtual VoiceSessionHooks& voiceHooks() = 0;
  };

  static constexpr int64_t kIdle = 16;

  RecordingSlot(QvConfig& config, int64_t ownerId, Host& host);

  // Starts a function; false (and the refusal logged) when another device holds the slot.
  bool start(VoiceFunction function);
  // Ends this device's function; does nothing while another device holds the slot.
  void stop();
  // Audio reports that arrive with no function running free the slot and stop the device.
  void releaseIdleStream();

  // State of the running function.
  int64_t ASRTYPE = kIdle;
  bool usePunctunation = false;
  bool useWpg = false;
  bool useLineFeed = false;
  bool useCursorFollow = false;
  int64_t typingMode = 0;
  int64_t waveMode = 0;
  std::string prevStr;
  std::vector<uint8_t> audioData_0x1b;
  std::vector<uint8_t> audioData_0x1c;

 private:
  bool heldByOther() const;
  void readOptions(VoiceFunction function);

  QvConfig& config_;
  const std::string me_;
  Host& host_;
};
