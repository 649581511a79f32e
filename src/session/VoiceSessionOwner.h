#pragma once

#include <cstdint>

class QvHidDevice;

// What a voice session needs of the controller that runs the function: the options captured at
// its start, and a way to stop it.
class VoiceSessionOwner {
 public:
  struct Options {
    bool usePunctunation = false;
    bool useLineFeed = false;
    int64_t waveMode = 1;
  };

  virtual ~VoiceSessionOwner() = default;
  virtual Options voiceOptions() const = 0;
  // Ends the function (main loop).
  virtual void stop() = 0;
};

// The owner that is a device controller.
class DeviceVoiceOwner final : public VoiceSessionOwner {
 public:
  explicit DeviceVoiceOwner(QvHidDevice& device) : device_(device) {}
  Options voiceOptions() const override;
  void stop() override;

 private:
  QvHidDevice& device_;
};
