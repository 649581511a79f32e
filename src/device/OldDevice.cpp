/*
 * Runs the two voice keys of a keyboard-hotkey device: each down schedules a click step, which
 * either handles a double click or schedules a start step that tells a hold from a short click.
 * Sessions go through the hooks object, which the constructor always sets, using a default when
 * makeHooks gives none. Starting claims the shared record_id setting and stopping releases it, so
 * no session starts while another slot id holds it; microphone answers return through the main
 * loop and are matched to the start that asked.
 */
#include "device/OldDevice.h"

#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/QvHidDeviceManager.h"

namespace {

constexpr const char* kRecordId = "record_id";

void logRecord(const char* text) {
  QvUtils::sendLog(1, QvUtils::getSystemTime(), text);
}

}  // namespace

OldDevice::OldDevice(DeviceEnvironment env, const HooksMaker& makeHooks,
                     QvHidDeviceManager* oldDeviceDelegate)
    : env_(std::move(env)),
      oldDeviceDelegate_(oldDeviceDelegate),
      lClick_(*env_.mainLoop),
      lStart_(*env_.mainLoop),
      rClick_(*env_.mainLoop),
      rStart_(*env_.mainLoop) {
  if (makeHooks) hooks_ = makeHooks(*this);
  if (!hooks_) hooks_ = std::make_unique<VoiceSessionHooks>();
}

OldDevice::~OldDevice() {
  // The token ends first, so microphone answers already posted to the loop see it expired; timers
  // are cancelled before stop so none runs during teardown.
  alive_.end();
  lClick_.cancel();
  lStart_.cancel();
  rClick_.cancel();
  rStart_.cancel();
  if (asrType != kIdle) stop();
  hooks_.reset();
}

void OldDevice::press(KeyState& key, int64_t now, int64_t doubleClickBelowMs) {
  key.DOWN = true;
  // pressed starts false, so a device's first press is never a double click, whatever DOWNTIME
  // holds.
  key.DOUBLECLICK = key.pressed && now - key.DOWNTIME < doubleClickBelowMs;
  key.DOWNTIME = now;
  key.pressed = true;
}

void OldDevice::asrDown() {
  if (L_.DOWN) return;  // auto-repeat
  audio_input_type = env_.config->choice("audio_input_type");
  press(L_, QvUtils::getSystemTime(), kDoubleClickMs);
  lClick_.schedule(kClickDelayMs, [this] { l_click(); });
}

void OldDevice::asrUp() {
  L_.DOWN = false;
  // Only a recognition session in long-press mode ends on release; in short-press mode a later
  // short click ends it.
  if (asrType == 0 && audio_input_type == 0) stop();
}

void OldDevice::l_click() {
  if (L_.DOUBLECLICK) {
    openNavigationPage();
    logRecord("打开Tessaly导航");
    return;
  }
  lStart_.schedule(kStartDelayMs, [this] { l_start(); });
}

void OldDevice::l_start() {
  // Held: recognition starts unless in short-press mode (1). Released: a short click toggles the
  // session, except in long-press mode (0).
  if (L_.DOWN) {
    if (audio_input_type != 1) asr();
    return;
  }
  if (audio_input_type == 0) return;
  if (asrType != kIdle) {
    stop();
  } else {
    asr();
  }
}

void OldDevice::traDown() {
  if (R_.DOWN) return;
  press(R_, QvUtils::getSystemTime(), kDoubleClickMs);  // at most 299 ms apart
  rClick_.schedule(kClickDelayMs, [this] { r_click(); });
}

void OldDevice::traUp() {
  R_.DOWN = false;
  if (asrType == 1) stop();
}

void OldDevice::r_click() {
  if (R_.DOUBLECLICK) return;
  rStart_.schedule(kStartDelayMs, [this] { r_start(); });
}

void OldDevice::r_start() {
  if (R_.DOWN) {
    tra();
  } else {
    startHC();
  }
}

bool OldDevice::claimSlot(const char* refusal) {
  const auto owner = env_.config->getConfig(kRecordId);
  // Absent and "0" count as free, and this slot's own id as already ours.
  if (owner && *owner != "0" && *owner != std::to_string(kSlotId)) {
    logRecord(refusal);
    return false;
  }
  // Stopping first ends this device's current session before the slot is taken again.
  stop();
  env_.config->setConfig(kRecordId, std::to_string(kSlotId));
  return true;
}

void OldDevice::readTypingOptions() {
  usePunctunation = env_.config->isOn("remove_pun");
  useLineFeed = env_.config->isOn("simulate_return");
  useCursorFollow = env_.config->isOn("cursor_follow");
  typingMode = env_.config->choice("typing_mode");
  waveMode = env_.config->choice("wave_mode");
}

void OldDevice::asr() {
  if (asrType == 1) {
    logRecord("HID设备正在使用语音翻译功能，无法开启识别功能");
    return;
  }
  if (!claimSlot("其它HID设备正在使用，无法开启语音识别")) return;
  asrType = 0;
  readTypingOptions();
  prevStr.clear();
  startFunction(0);
}

void OldDevice::tra() {
  if (asrType == 0) {
    logRecord("HID设备正在使用语音识别功能，无法开启翻译功能");
    return;
  }
  if (!claimSlot("其它HID设备正在使用，无法开启语音翻译")) return;
  asrType = 1;
  useCursorFollow = env_.config->isOn("cursor_follow");
  waveMode = env_.config->choice("wave_mode");
  typingMode = 1;
  prevStr.clear();
  startFunction(1);
}

void OldDevice::startFunction(int64_t type) {
  hooks_->dictationDisconnect();
  hooks_->dictationConnect(type, typingMode);
  showWave();
  hooks_->stopMicrophone();
  hooks_->startMicrophone();
  checkMicrophone();
}

void OldDevice::checkMicrophone() {
  // Each start bumps the counter before the check, so microphoneAnswer drops an answer for an
  // older start.
  const uint64_t start = ++starts_;
  if (!microphoneCheck_) return;
  platform::LifetimeToken::Watch alive = alive_.watch();
  platform::Loop* loop = env_.mainLoop;
  microphoneCheck_->check([this, alive, loop, start](const std::string& problem) {
    // The answer is handed to the main loop before touching this object and dropped there if the
    // device has been destroyed.
    loop->post([this, alive, start, problem] {
      if (!alive.expired()) microphoneAnswer(start, problem);
    });
  });
}

void OldDevice::microphoneAnswer(uint64_t start, const std::string& problem) {
  if (problem.empty() || start != starts_ || asrType == kIdle) return;
  QvUtils::sendToast(problem);  // logged with the toast
  stop();
}

void OldDevice::stop() {
  const auto owner = env_.config->getConfig(kRecordId);
  // A session of another slot is left alone: the slot, hooks and asrType all keep their state.
  if (owner && *owner != "0" && *owner != std::to_string(kSlotId)) return;
  env_.config->setConfig(kRecordId, std::string("0"));
  hooks_->stopMicrophone();
  hooks_->dictationDisconnect();
  stopWave();
  asrType = kIdle;
}

void OldDevice::startHC() {
  // The voice session runs the select-text flow; its results reach the manager's window.
  hooks_->startHC();
}

void OldDevice::hcResult(const std::string& result, const std::string& originalData, int64_t type) {
  if (oldDeviceDelegate_) oldDeviceDelegate_->c1HCResult(result, originalData, type);
}

void OldDevice::showWave() {
  hooks_->startWave();
}

void OldDevice::stopWave() {
  hooks_->stopWave();
}

void OldDevice::openNavigationPage() {
  const std::string url =
      env_.navigationUrl.empty() ? DeviceEnvironment::defaultNavigationUrl() : env_.navigationUrl;
  if (env_.workspace && !env_.workspace->openURL(url)) {
    QvUtils::M_LOG("cannot open the navigation page " + url);
  }
}
