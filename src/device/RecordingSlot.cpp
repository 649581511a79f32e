/*
 * Shares one recording between devices through the config text record_id, where "0" means free and
 * any other value is an owner id. start refuses when another owner holds it; otherwise it claims
 * the slot, sets ASRTYPE and the function's options, reconnects dictation, and starts either the
 * computer microphone or device recording. stop gives the slot back only when this owner or nobody
 * holds it.
 */
#include "device/RecordingSlot.h"

#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"

namespace {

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
  return static_cast<int64_t>(function);
}

}  // namespace

RecordingSlot::RecordingSlot(QvConfig& config, int64_t ownerId, Host& host)
    : config_(config), me_(std::to_string(ownerId)), host_(host) {}

bool RecordingSlot::heldByOther() const {
  const std::string owner = config_.text("record_id");
  return owner != "0" && owner != me_;
}

bool RecordingSlot::start(VoiceFunction function) {
  if (heldByOther()) {
    QvUtils::sendLog(1, QvUtils::getSystemTime(), refusalText(function));
    return false;
  }
  // Here the slot is free or already ours, so stop first ends this owner's running function;
  // switching functions therefore restarts dictation and recording.
  stop();
  config_.setText("record_id", me_);
  ASRTYPE = functionCode(function);
  readOptions(function);
  prevStr.clear();
  audioData_0x1b.clear();
  audioData_0x1c.clear();

  VoiceSessionHooks& hooks = host_.voiceHooks();
  hooks.dictationDisconnect();
  hooks.dictationConnect(ASRTYPE, typingMode);
  // Models that use the computer microphone get it stopped and started again; other models get the
  // start-record command on the device.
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
  config_.setText("record_id", "0");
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
  // Unlike stop, this frees the slot without checking the owner, leaves the microphone running,
  // and keeps ASRTYPE and the audio buffers.
  config_.setText("record_id", "0");
  host_.stopRecord();
  VoiceSessionHooks& hooks = host_.voiceHooks();
  hooks.stopWave();
  hooks.dictationDisconnect();
}

void RecordingSlot::readOptions(VoiceFunction function) {
  const bool cursorFollow = config_.isOn("cursor_follow");
  switch (function) {
    case VoiceFunction::asr: {
      usePunctunation = config_.isOn("remove_pun");
      useLineFeed = config_.isOn("simulate_return");
      useCursorFollow = cursorFollow;
      typingMode = config_.choice("typing_mode");
      waveMode = config_.choice("wave_mode");
      break;
    }
    case VoiceFunction::tra:
    case VoiceFunction::ai:
      useCursorFollow = cursorFollow;
      // tra and ai keep usePunctunation and useLineFeed from earlier runs; only asr reads them
      // from config.
      typingMode = 1;
      waveMode = static_cast<int64_t>(WaveMode::iconAndText);
      break;
    case VoiceFunction::control:
      usePunctunation = true;
      useLineFeed = false;
      useCursorFollow = false;
      typingMode = 1;
      waveMode = static_cast<int64_t>(WaveMode::volumeBar);
      break;
  }
}
