/*
 * Drives one opened HID device. The constructor opens it through the backend and, only if that
 * works, builds the voice hooks, the command channel, a started DeviceStatus and a FirmwareUpdate
 * that share the channel. Input reports go through HidReportDispatcher to the deal* and
 * processAudio handlers, which pass work to the status, firmware, key-gesture, audio-path and
 * recording-slot parts; those call back through the private Host interfaces. The forwarding
 * methods test status_, firmware_ or channel_ first, so a controller whose open failed takes calls
 * and does nothing.
 */
#include "device/QvHidDevice.h"

#include <utility>

#include "audio/SbcDecoder.h"
#include "core/CoreServices.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"
#include "device/HidCommandChannel.h"
#include "device/HidCommandFrame.h"
#include "device/HidReportDispatcher.h"

namespace {
constexpr uint8_t kStartRecord = 0x03;
constexpr uint8_t kStopRecord = 0x04;
constexpr uint32_t kBluetoothProduct = 0x8266;

void logInfo(int64_t type, const char* text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

// Falls back to plain VoiceSessionHooks when the environment has no maker and also when the maker
// returns null, so hooks_ is never empty.
std::unique_ptr<VoiceSessionHooks> makeHooks(const DeviceEnvironment& env, QvHidDevice& device) {
  if (env.makeVoiceHooks) {
    if (auto hooks = env.makeVoiceHooks(device)) return hooks;
  }
  return std::make_unique<VoiceSessionHooks>();
}

// Uses the environment's decoder when it gives one; otherwise uses the decoder shared through
// DeviceAudioPath.
audio::SbcDecoder& decoderOf(const DeviceEnvironment& env) {
  return env.audioDecoder ? *env.audioDecoder : DeviceAudioPath::sharedDecoder();
}
}  // namespace

// audio_ takes slot_'s two audio buffers by reference, which relies on slot_ being declared, and
// so built, before audio_.
QvHidDevice::QvHidDevice(const platform::HidDeviceDescription& device,
                         platform::HidBackend& backend, const DeviceEnvironment& environment,
                         QvHidDeviceDelegate* delegate)
    : env_(environment),
      _delegate(delegate),
      M_ID(static_cast<int64_t>(device.handle)),
      PID_(device.productId),
      VID_(device.vendorId),
      isBle_(device.productId == kBluetoothProduct),
      slot_(*environment.config, static_cast<int64_t>(device.handle), *this),
      gestures_(*environment.mainLoop, *environment.config, *this),
      audio_(decoderOf(environment), slot_.audioData_0x1b, slot_.audioData_0x1c, *this) {
  // The decoder may be the shared one, so it is reset before this device feeds it.
  decoderOf(env_).reset();
  if (env_.resetAudioDecoder) env_.resetAudioDecoder();
  // Inert until the device opens: the voice side (dictation client, its threads) is made only
  // for a controller that can use it.
  hooks_ = std::make_unique<VoiceSessionHooks>();
  // The input callback checks the watch, so a report that arrives after the destructor has ended
  // alive_ is dropped and never reaches a destroyed controller.
  platform::LifetimeToken::Watch alive = alive_.watch();
  auto connection = backend.open(
      device.handle,
      [this, alive](uint8_t reportId, const uint8_t* data, std::size_t length) {
        if (!alive.expired()) inputReport(reportId, data, length);
      },
      heartbeatFilter(heard_));
  // On failure hooks_ stays the inert default and channel_, status_ and firmware_ stay null.
  // isOpen and every forwarding method test for that.
  if (!connection) {
    logInfo(1, "输入监听权限缺失");
    return;
  }
  hooks_ = makeHooks(env_, *this);
  channel_ = std::make_shared<HidCommandChannel>(std::move(connection), isBle_);
  DeviceStatus::Host& host = *this;
  // DeviceStatus shares heard_ with the heartbeat filter, so it can read the times of answers the
  // reading thread took off the main loop.
  status_ = std::make_unique<DeviceStatus>(*env_.mainLoop, *env_.queues, *env_.config, channel_,
                                           host, heard_);
  status_->start();
  firmware_ = std::make_unique<FirmwareUpdate>(
      FirmwareUpdate::Services{*env_.mainLoop, *env_.config, env_.http, env_.firmwareService},
      channel_, M_ID, static_cast<FirmwareUpdate::Host&>(*this));
}

QvHidDevice::~QvHidDevice() {
  // Ended first so no input callback runs while the parts below are torn down.
  alive_.end();
  firmware_.reset();  // a running update ends before the channel goes
  status_.reset();    // cancels both timers
  if (channel_) channel_->detach();
}

// Tears down a device that went away while its channel still exists. stop() sends the stop-record
// command through channel_, so it and the firmware notice must run before the detach. stop()
// leaves the shared slot alone when another device holds it.
void QvHidDevice::destory() {
  hooks_->dictationDestroy();
  if (status_) {
    status_->stopHeartBeat();
    status_->stopMouseStatusRefresh();
    status_->disConnect();
  }
  stopWave();
  gestures_.clearHeld();
  stop();
  // Before the channel goes, so the device still hears that the update ended.
  if (firmware_) firmware_->deviceGone();
  if (channel_) channel_->detach();
  if (status_) status_->isConnect = false;
}

void QvHidDevice::setProtocol(uint8_t* buffer, uint8_t reportID, uint8_t reportVersion,
                              uint8_t channelType, uint8_t channelDevice, uint8_t dataType,
                              uint8_t dataLen, const uint8_t* data) {
  HidCommandFrame::setProtocol(buffer, reportID, reportVersion, channelType, channelDevice,
                               dataType, dataLen, data);
}

void QvHidDevice::sendData(const uint8_t* buffer) {
  if (channel_) channel_->sendData(buffer);
}

void QvHidDevice::startRecord() {
  if (channel_) channel_->send(kStartRecord);
}

void QvHidDevice::stopRecord() {
  if (channel_) channel_->send(kStopRecord);
}

void QvHidDevice::sendDpi(const std::optional<std::string>& dpi) {
  if (status_) status_->sendDpi(dpi);
}

void QvHidDevice::getNETDeviceVersion() {
  if (firmware_) firmware_->getNETDeviceVersion();
}

void QvHidDevice::startDeviceUpdate(const DeviceInfo& info) {
  if (firmware_) firmware_->startDeviceUpdate(info);
}

void QvHidDevice::dealOTAOpen_Reply(uint8_t status) {
  if (firmware_) firmware_->dealOTAOpen_Reply(status);
}

void QvHidDevice::dealOTAFw_Reply(uint8_t status, uint16_t nextIndex) {
  if (firmware_) firmware_->dealOTAFw_Reply(status, nextIndex);
}

// Each voice function claims the shared recording slot; RecordingSlot::start refuses and logs when
// another device holds it.
void QvHidDevice::asr() {
  slot_.start(VoiceFunction::asr);
}

void QvHidDevice::tra() {
  slot_.start(VoiceFunction::tra);
}

void QvHidDevice::ai() {
  slot_.start(VoiceFunction::ai);
}

void QvHidDevice::control() {
  slot_.start(VoiceFunction::control);
}

void QvHidDevice::stop() {
  slot_.stop();
}

void QvHidDevice::startWave() {
  hooks_->startWave();
}

void QvHidDevice::stopWave() {
  hooks_->stopWave();
}

void QvHidDevice::startHC() {
  hooks_->startHC();
}

// An empty configured URL falls back to the default. With no workspace nothing opens and nothing
// is logged; only a refused open is logged.
void QvHidDevice::openNavigationPage() {
  const std::string url =
      env_.navigationUrl.empty() ? DeviceEnvironment::defaultNavigationUrl() : env_.navigationUrl;
  if (env_.workspace && !env_.workspace->openURL(url)) {
    QvUtils::M_LOG("cannot open the navigation page " + url);
  }
}

platform::HidBackend::InputFilter QvHidDevice::heartbeatFilter(
    std::shared_ptr<HeartbeatStamp> heard) {
  // The lambda owns a copy of the shared stamp, so the stamp stays valid on the reading thread
  // after the controller is gone. It takes a report and returns true only while the connection is
  // steady and the report is a heartbeat answer; for every other report it returns false.
  return [heard = std::move(heard)](uint8_t reportId, const uint8_t* data, std::size_t length) {
    if (!heard->steady || !HidReportDispatcher::isHeartbeatAnswer(reportId, data, length))
      return false;
    heard->heardMs = QvUtils::getSystemTime();
    return true;
  };
}

void QvHidDevice::inputReport(uint8_t reportId, const uint8_t* data, std::size_t length) {
  HidReportDispatcher::dispatch(reportId, data, length, *this);
}

void QvHidDevice::dealMouseKeyCode(uint8_t code, int type) {
  // Type 1 reports use their own code set, which carries only the left and right keys, and every
  // branch of that switch returns. Any other type uses the second table, which adds the nav and
  // screenshot keys. Codes outside a table are ignored: for example, 0x33 with type 1 does
  // nothing.
  if (type == 1) {
    switch (code) {
      case 0x21:
        return LBtnDown();
      case 0x20:
        return LBtnUp();
      case 0x11:
        return RBtnDown();
      case 0x10:
        return RBtnUp();
      default:
        return;
    }
  }
  switch (code) {
    case 0x30:
      return LBtnDown();
    case 0x39:
      return LBtnUp();
    case 0x31:
      return RBtnDown();
    case 0x40:
      return RBtnUp();
    case 0x33:
      return NAVBtnDown();
    case 0x42:
      return NAVBtnUp();
    case 0x41:
      return screenshotKey();
    default:
      return;
  }
}

void QvHidDevice::screenshotKey() {
  // A screenshot key from a device that is not connected, or with no capture service set, does
  // nothing.
  if (!isConnect()) return;
  logInfo(17, "打开截图功能");
  if (env_.capture) env_.capture->startCapture();
}

void QvHidDevice::processAudio0x1b(const uint8_t* report, std::size_t length) {
  audio_.processAudio0x1b(report, length);
}

void QvHidDevice::processAudio0x1c(const uint8_t* report, std::size_t length) {
  audio_.processAudio0x1c(report, length);
}

void QvHidDevice::sigAudioData(const uint8_t* payload, std::size_t length, int type) {
  audio_.sigAudioData(payload, length, type);
}

void QvHidDevice::audioAlive() {
  if (status_) status_->touch();
}

void QvHidDevice::sendVolume(const std::vector<uint8_t>& chunk) {
  // Levels are shown only in waveMode 1, so chunks in any other wave mode are not measured.
  if (slot_.waveMode != 1) return;
  hooks_->addVolume(static_cast<double>(QvUtils::getVolume(chunk)));
}

void QvHidDevice::dealMouseHeartBeat() {
  if (status_) status_->dealMouseHeartBeat();
}

void QvHidDevice::a6bConnect() {
  if (status_) status_->a6bConnect();
}

void QvHidDevice::dealDpi(uint16_t dpi) {
  if (status_) status_->dealDpi(dpi);
}

void QvHidDevice::dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery) {
  if (status_) status_->dealMouseInfo(b7, b8, dpi, battery);
}

void QvHidDevice::dealDongleInfo(uint8_t b7, uint8_t b8) {
  if (status_) status_->dealDongleInfo(b7, b8);
}

void QvHidDevice::dealModelReport(uint8_t type) {
  // Example: 0xB5 sets kC4AI with AITYPE_ 1, and 0xB0 sets the same model with AITYPE_ 0. A type
  // that is neither listed here nor known to extendedModelReport returns early, leaving the model
  // and AITYPE_ unchanged and logging nothing.
  if (type == 0xA5) {
    deviceType_ = DeviceModels::kTessalyA5AI;
  } else if (type == 0xB0 || type == 0xB5) {
    AITYPE_ = type == 0xB5 ? 1 : 0;
    deviceType_ = DeviceModels::kC4AI;
  } else if (auto model = DeviceModels::extendedModelReport(type)) {
    deviceType_ = *model;
  } else {
    return;
  }
  QvUtils::M_LOG("device model " + *deviceType_);
}

void QvHidDevice::dealDeviceSleep() {
  logInfo(1, "设备休眠");
  if (firmware_) firmware_->deviceGone();
}

void QvHidDevice::statusStopVoice() {
  gestures_.forgetPresses();
  stop();
}

void QvHidDevice::statusConnectionChanged() {
  QvUtils::M_LOG(std::string("device ") + std::to_string(M_ID) +
                 (isConnect() ? " connected" : " disconnected"));
  // This post carries the controller; the manager's removal post carries none.
  core::CoreServices::current().center->post("device_num_change", this);
}

void QvHidDevice::statusConnectionLost() {
  if (firmware_) firmware_->deviceGone();
}
