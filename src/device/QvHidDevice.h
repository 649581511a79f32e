#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceAudioPath.h"
#include "device/DeviceEnvironment.h"
#include "device/DeviceStatus.h"
#include "device/FirmwareUpdate.h"
#include "device/HidReportSink.h"
#include "device/KeyGestures.h"
#include "device/RecordingSlot.h"
#include "platform/HidBackend.h"
#include "platform/LifetimeToken.h"

class HidCommandChannel;
class QvHidDevice;

// What a device controller tells its owner, the device manager.
class QvHidDeviceDelegate {
 public:
  virtual ~QvHidDeviceDelegate() = default;
  // A select-text translation result for the shared window.
  virtual void hcResult(const std::string& /*result*/, const std::string& /*originalData*/,
                        int64_t /*type*/) {}
};

// The controller of one opened device: command reports, input report dispatch, status, key
// gestures and the device side of voice functions.
class QvHidDevice final : public HidReportSink,
                          private DeviceAudioPath::Host,
                          private DeviceStatus::Host,
                          private FirmwareUpdate::Host,
                          private KeyGestures::Host,
                          private RecordingSlot::Host {
 public:
  // Opens the device (initWithDevice). A device that cannot be opened gives an inert controller.
  QvHidDevice(const platform::HidDeviceDescription& device, platform::HidBackend& backend,
              const DeviceEnvironment& environment, QvHidDeviceDelegate* delegate);
  ~QvHidDevice() override;
  QvHidDevice(const QvHidDevice&) = delete;
  QvHidDevice& operator=(const QvHidDevice&) = delete;

  void destory();

  // Accessors.
  bool isBle() const { return isBle_; }
  int64_t idAdr() const { return M_ID; }
  uint32_t PID() const { return PID_; }
  uint32_t VID() const { return VID_; }
  bool isConnect() const { return status_ && status_->isConnect; }
  bool hasConnected() const { return status_ && status_->hasConnected; }
  const std::optional<std::string>& deviceType() const { return deviceType_; }
  std::string battery() const { return status_ ? status_->deviceBattery : std::string(); }
  int64_t dpi() const { return status_ ? status_->deviceDpi : 0; }
  std::string version() const { return status_ ? status_->deviceVersion : std::string(); }
  std::string dongleVersion() const { return status_ ? status_->dongleVersion : std::string(); }
  int64_t updateProgress() const { return firmware_ ? firmware_->progress() : -1; }
  int64_t AITYPE() const { return AITYPE_; }
  bool isOpen() const { return status_ != nullptr; }
  DeviceStatus* status() { return status_.get(); }
  const RecordingSlot& slot() const { return slot_; }
  const KeyGestures& gestures() const { return gestures_; }
  QvHidDeviceDelegate* delegate() const { return _delegate; }

  // Commands.
  static void setProtocol(uint8_t* buffer, uint8_t reportID, uint8_t reportVersion,
                          uint8_t channelType, uint8_t channelDevice, uint8_t dataType,
                          uint8_t dataLen, const uint8_t* data);
  void sendData(const uint8_t* buffer);
  void startRecord() override;
  void stopRecord() override;
  void sendDpi(const std::optional<std::string>& dpi);

  // Firmware update (FirmwareUpdate does the work; nothing on a device that did not open).
  void getNETDeviceVersion();
  void startDeviceUpdate(const DeviceInfo& info);
  FirmwareUpdate* firmware() { return firmware_.get(); }

  // Voice functions.
  void asr() override;
  void tra() override;
  void ai() override;
  void control() override;
  void stop() override;
  void stopAll() { stop(); }
  void startWave() override;
  void stopWave();
  void startHC() override;

  // Key entry points.
  void LBtnDown() { gestures_.down(KeyGestures::Key::left); }
  void LBtnUp() { gestures_.up(KeyGestures::Key::left); }
  void RBtnDown() { gestures_.down(KeyGestures::Key::right); }
  void RBtnUp() { gestures_.up(KeyGestures::Key::right); }
  void NAVBtnDown() { gestures_.down(KeyGestures::Key::nav); }
  void NAVBtnUp() { gestures_.up(KeyGestures::Key::nav); }

  // One input report from the device.
  void inputReport(uint8_t reportId, const uint8_t* data, std::size_t length);
  // Runs on the thread that reads the device: takes a connected device's heartbeat answers, so
  // they do not wake the main loop.
  static platform::HidBackend::InputFilter heartbeatFilter(std::shared_ptr<HeartbeatStamp> heard);

  // Report handlers.
  void dealMouseKeyCode(uint8_t code, int type) override;
  void processAudio0x1b(const uint8_t* report, std::size_t length) override;
  void processAudio0x1c(const uint8_t* report, std::size_t length) override;
  // One audio payload that passed the gate: type 1 encoded, type 2 PCM.
  void sigAudioData(const uint8_t* payload, std::size_t length, int type);
  // The level of a delivered chunk to the voice-level window, in voice-level mode only.
  void sendVolume(const std::vector<uint8_t>& chunk) override;
  void dealMouseHeartBeat() override;
  void a6bConnect() override;
  void dealDpi(uint16_t dpi) override;
  void dealOTAOpen_Reply(uint8_t status) override;
  void dealOTAFw_Reply(uint8_t status, uint16_t nextIndex) override;
  void dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery) override;
  void dealDongleInfo(uint8_t b7, uint8_t b8) override;
  void dealModelReport(uint8_t type) override;
  void dealDeviceSleep() override;

 private:
  // DeviceAudioPath::Host
  bool voiceRunning() const override { return slot_.ASRTYPE <= 3; }
  void releaseIdleStream() override { slot_.releaseIdleStream(); }
  void audioAlive() override;
  DictationSink* dictation() override { return hooks_->dictation(); }
  // DeviceStatus::Host
  void statusStopVoice() override;
  void statusConnectionChanged() override;
  void statusConnectionLost() override;
  // FirmwareUpdate::Host
  std::optional<std::string> firmwareModel() const override { return deviceType_; }
  int64_t firmwareAiType() const override { return AITYPE_; }
  std::string firmwareLocalVersion() const override { return version(); }
  // KeyGestures::Host
  bool gestureConnected() const override { return isConnect(); }
  std::optional<std::string> gestureModel() const override { return deviceType_; }
  int64_t gestureAsrType() const override { return slot_.ASRTYPE; }
  void openNavigationPage() override;
  // RecordingSlot::Host
  std::optional<std::string> voiceModel() const override { return deviceType_; }
  VoiceSessionHooks& voiceHooks() override { return *hooks_; }

  void screenshotKey();

  DeviceEnvironment env_;
  QvHidDeviceDelegate* _delegate;
  const int64_t M_ID;
  const uint32_t PID_;
  const uint32_t VID_;
  const bool isBle_;
  std::optional<std::string> deviceType_;
  int64_t AITYPE_ = 0;
  std::unique_ptr<VoiceSessionHooks> hooks_;
  std::shared_ptr<HidCommandChannel> channel_;
  // Steady heartbeat answers, noted on the reading thread and read by status_.
  std::shared_ptr<HeartbeatStamp> heard_ = std::make_shared<HeartbeatStamp>();
  std::unique_ptr<DeviceStatus> status_;      // none while the device could not be opened
  std::unique_ptr<FirmwareUpdate> firmware_;  // likewise
  RecordingSlot slot_;
  KeyGestures gestures_;
  DeviceAudioPath audio_;
  platform::LifetimeToken alive_;
};
