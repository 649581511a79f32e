#include "device/RecordingSlot.h"

#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"

namespace {

constexpr const char* kRecordId = "record_id";

const char* refusalText(VoiceFunction function) {
  switch (function) {
    case VoiceFunction::tra:
      return "其它HID设备正在使用，无法开启翻译功能";
    case VoiceFunction::ai:
      return "其它HID设备正在使用，无法使用ai语音功能";
    case VoiceFunction::asr:
    case VoiceFunction::control:
      break;
  }
  return "其它HID设备正在使用，无法开启语音识别";
}

int64_t functionCode(VoiceFunction function) {
  switch (function) {
    case VoiceFunction::asr:
      return 0;
    case VoiceFunction::tra:
      return 1;
    case VoiceFunction::ai:
      return 2;
    case VoiceFunction::control:
      return 3;
  }
  return RecordingSlot::kIdle;
}

}  // namespace

RecordingSlot::RecordingSlot(QvConfig& config, int64_t ownerId, Host& host)
    : config_(config), me_(std::to_string(ownerId)), host_(host) {}

bool RecordingSlot::heldByOther() const {
  const auto owner = config_.getConfig(kRecordId);
  return owner && *owner != "0" && *owner != me_;
}

bool RecordingSlot::start(VoiceFunction function) {
  if (heldByOther()) {
    QvUtils::sendLog(1, QvUtils::getSystemTime(), refusalText(function));
    return false;
  }
  stop();
  config_.setConfig(kRecordId, me_);
  ASRTYPE = functionCode(function);
  readOptions(function);
  prevStr.clear();
  audioData_0x1b.clear();
  audioData_0x1c.clear();

  VoiceSessionHooks& hooks = host_.voiceHooks();
  hooks.dictationDisconnect();
  hooks.dictationConnect(ASRTYPE, typingMode);
  if (DeviceModels::usesComputerMicrophone(host_.voiceModel())) {
    hooks.stopMicrophone();
    hooks.startMicrophone();
  } else {
    host_.startRecord();
  }
  return true;
}

void RecordingSlot::stop() {
  if (heldByOther()) return;
  config_.setConfig(kRecordId, std::string("0"));
  host_.stopRecord();
  VoiceSessionHooks& hooks = host_.voiceHooks();
  hooks.stopMicrophone();
  hooks.dictationDisconnect();
  hooks.stopWave();
  prevStr.clear();
  audioData_0x1b.clear();
  audioData_0x1c.clear();
  ASRTYPE = kIdle;
}

void RecordingSlot::releaseIdleStream() {
  config_.setConfig(kRecordId, std::string("0"));
  host_.stopRecord();
  VoiceSessionHooks& hooks = host_.voiceHooks();
  hooks.stopWave();
  hooks.dictationDisconnect();
}

bool RecordingSlot::flag(const char* key, bool whenAbsent) const {
  const auto value = config_.getConfig(key);
  return value ? *value != "0" : whenAbsent;
}

void RecordingSlot::readOptions(VoiceFunction function) {
  const auto cursor = config_.getConfig("cursor_follow");
  const bool cursorFollow = !cursor || *cursor == "1";
  switch (function) {
    case VoiceFunction::asr: {
      usePunctunation = flag("remove_pun", false);
      useLineFeed = flag("simulate_return", false);
      useCursorFollow = cursorFollow;
      const auto typing = config_.getConfig("typing_mode");
      typingMode = (!typing || *typing == "0") ? 0 : 1;
      const auto wave = config_.getConfig("wave_mode");
      waveMode = (!wave || *wave == "1") ? 1 : 0;
      break;
    }
    case VoiceFunction::tra:
    case VoiceFunction::ai:
      useCursorFollow = cursorFollow;
      typingMode = 1;
      waveMode = 0;
      break;
    case VoiceFunction::control:
      usePunctunation = true;
      useLineFeed = false;
      useCursorFollow = false;
      typingMode = 1;
      waveMode = 1;
      break;
  }
}
