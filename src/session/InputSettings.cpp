/*
 * Binds the typing page's controls to the config store. setData reads each stored key and pushes
 * it to the view. Each click or list handler writes one key, updates the matching control and logs
 * the change. Switches are stored as "1"/"0" strings, but their defaults when absent differ:
 * "dynamic_corr" reads as on, while "remove_pun" and "simulate_return" read as off. The voice-key
 * lists map rows of keytable::voiceKeyChoices to stored values, and a key already used by the
 * other voice function is refused.
 */
#include "session/InputSettings.h"

#include "core/QvUtils.h"
#include "device/KeyTable.h"

namespace {

// Every log line is stamped with the current system time, with type as the log category.
void log(int64_t type, const std::string& text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

}  // namespace

InputSettings::InputSettings(QvConfig& config, core::NotificationCenter& center,
                             InputSettingsView& view)
    : config_(config), center_(center), view_(view) {}

const std::vector<std::string>& InputSettings::effectList() {
  // Built once on first call. A row's index is the value stored in "typing_mode", so "0" shows row
  // 0 and "1" shows row 1.
  static const std::vector<std::string> rows = {"动感修正打字", "整句输入打字"};
  return rows;
}

// Switches stored as "1"/"0": absent reads as whenAbsent; any value other than "0" is on.
bool InputSettings::isOn(const char* key, bool whenAbsent) const {
  const auto value = config_.getConfig(key);
  if (!value) return whenAbsent;
  return *value != "0";
}

void InputSettings::set(const char* key, const char* value) {
  config_.setConfig(key, value);
}

void InputSettings::setData() {
  const auto type = config_.getConfig("type");
  // The voice-key switch shows as on when "type" is absent or "0"; any other stored value shows it
  // as off.
  view_.setAsrOpen(!type || *type == "0");
  view_.setAsrLanText(QvUtils::getLanShow(config_.getConfig("asrLan"), QvUtils::getAsrLanList()));
  // Long press is selected when "audio_input_type" is absent or "0"; any other value selects short
  // press.
  view_.setLongPress(!isOn("audio_input_type", false));
  view_.setSwitch(kPunTag, isOn("remove_pun", false));
  const auto corr = config_.getConfig("dynamic_corr");
  view_.setSwitch(kCorrTag, !corr || *corr == "1");
  view_.setSwitch(kEnterTag, isOn("simulate_return", false));
  const auto wave = config_.getConfig("wave_mode");
  // The default differs from the typing effect below: an absent "wave_mode" selects the volume
  // bar, and only an explicit "0" selects icon and text.
  view_.setIconAndText(wave && *wave == "0");
  const auto typing = config_.getConfig("typing_mode");
  // An absent or "0" "typing_mode" picks row 0; any other value picks row 1.
  view_.setEffectText(effectList()[!typing || *typing == "0" ? 0 : 1]);
  showVoiceKeys();
}

namespace {

const char* settingOf(int tag) {
  // Any tag other than kAsrKeyListTag maps to the translation key, so callers pass only the two
  // key-list tags.
  return tag == InputSettings::kAsrKeyListTag ? keytable::kAsrKeySetting : keytable::kTraKeySetting;
}

// The label of the key a stored value names (the default key when it names none).
std::string voiceKeyLabel(const std::optional<std::string>& value, bool typingKey) {
  // voiceKeycode resolves the stored value, or the default for that function, to a keycode. If no
  // choice carries that keycode, the label is empty.
  const uint32_t keycode = keytable::voiceKeycode(value, typingKey);
  for (const auto& choice : keytable::voiceKeyChoices()) {
    if (choice.xKeycode == keycode) return choice.label;
  }
  return {};
}

}  // namespace

void InputSettings::showVoiceKeys() {
  view_.setVoiceKeyText(kAsrKeyListTag,
                        voiceKeyLabel(config_.getConfig(keytable::kAsrKeySetting), true));
  view_.setVoiceKeyText(kTraKeyListTag,
                        voiceKeyLabel(config_.getConfig(keytable::kTraKeySetting), false));
}

bool InputSettings::selectVoiceKey(int64_t index, int tag) {
  const auto& choices = keytable::voiceKeyChoices();
  // An out-of-range row returns false and leaves the store and the view untouched.
  if (index < 0 || static_cast<uint64_t>(index) >= choices.size()) return false;
  const auto& choice = choices[static_cast<std::size_t>(index)];
  const bool typingKey = tag == kAsrKeyListTag;
  // One key cannot serve both functions: the other one would never start.
  const uint32_t other = keytable::voiceKeycode(
      config_.getConfig(typingKey ? keytable::kTraKeySetting : keytable::kAsrKeySetting),
      !typingKey);
  if (other == choice.xKeycode) {
    log(1, std::string(choice.label) + " 已用作另一个语音键");
    // Repaints both fields, so the field that was just picked goes back to the stored key instead
    // of the refused row.
    showVoiceKeys();
    return false;
  }
  set(settingOf(tag), choice.value);
  view_.setVoiceKeyText(tag, choice.label);
  log(1, std::string(typingKey ? "键盘语音打字键 " : "键盘语音翻译键 ") + choice.label);
  return true;
}

void InputSettings::refreshData(bool hasA5Device) {
  view_.setAsrOpenVisible(hasA5Device);
}

void InputSettings::imageClick(int tag) {
  // Other tags are ignored. When "type" is already "0", nothing is stored or logged.
  if (tag != kAsrOpenTag) return;
  const auto type = config_.getConfig("type");
  if (type && *type == "0") return;
  set("type", "0");
  view_.setAsrOpen(true);
  log(1, "语音键切换到打字模式");
}

void InputSettings::clickActionDeal(int tag) {
  switch (tag) {
    case kPunTag: {
      // An absent "remove_pun" counts as off, so the first click stores "1".
      const bool on = isOn("remove_pun", false);
      set("remove_pun", on ? "0" : "1");
      view_.setSwitch(kPunTag, !on);
      log(1, on ? "关闭 去除标点" : "开启 去除标点");
      break;
    }
    case kCorrTag: {
      const auto value = config_.getConfig("dynamic_corr");
      // An absent "dynamic_corr" counts as on, so the first click stores "0".
      const bool on = !value || *value == "1";
      set("dynamic_corr", on ? "0" : "1");
      view_.setSwitch(kCorrTag, !on);
      log(1, on ? "关闭 中文打字采用自动修正模式" : "开启 中文打字采用自动修正模式");
      break;
    }
    case kCursorFollowTag: {
      // Writes the store only, with no control update and no log line. An absent value counts as
      // on and becomes "0".
      const auto value = config_.getConfig("cursor_follow");
      set("cursor_follow", !value || *value == "1" ? "0" : "1");
      break;
    }
    case kEnterTag: {
      const auto value = config_.getConfig("simulate_return");
      // Any stored value other than "0" counts as on: "2" is read as on and is replaced by "0".
      const bool turnOn = !value || *value == "0";
      set("simulate_return", turnOn ? "1" : "0");
      view_.setSwitch(kEnterTag, turnOn);
      log(1, turnOn ? "开启 打完字后模拟回车键" : "关闭 打完字后模拟回车键");
      break;
    }
    default:
      break;
  }
}

void InputSettings::checkClick(int tag) {
  switch (tag) {
    case kIconAndTextTag:
      set("wave_mode", "0");
      view_.setIconAndText(true);
      log(1, "打字图标设置 图标+文字");
      break;
    case kVolumeTag:
      set("wave_mode", "1");
      view_.setIconAndText(false);
      log(1, "打字图标设置 音量条");
      break;
    case kLongPressTag:
      set("audio_input_type", "0");
      view_.setLongPress(true);
      log(1, "语音输入设置  长按模式");
      // Posted after the new mode is written to the store.
      center_.post("input_type_change");
      break;
    case kShortPressTag:
      set("audio_input_type", "1");
      view_.setLongPress(false);
      log(1, "语音输入设置  短按模式");
      center_.post("input_type_change");
      break;
    default:
      break;
  }
}

void InputSettings::openList(int tag) {
  if (tag == kAsrLanListTag) view_.showDropList(tag, QvUtils::getAsrLanList());
  if (tag == kEffectListTag) view_.showDropList(tag, effectList());
  if (tag == kAsrKeyListTag || tag == kTraKeyListTag) {
    std::vector<std::string> rows;
    // Rows keep the order of voiceKeyChoices, so the selected index names the same choice in
    // selectVoiceKey.
    for (const auto& choice : keytable::voiceKeyChoices()) rows.emplace_back(choice.label);
    view_.showDropList(tag, rows);
  }
}

// Only the index is used. For the effect list, indices other than 0 and 1 change nothing.
void InputSettings::dropDownSelect(int64_t index, const std::string& /*value*/, int tag) {
  if (tag == kAsrKeyListTag || tag == kTraKeyListTag) {
    selectVoiceKey(index, tag);
    return;
  }
  if (tag == kAsrLanListTag) {
    const auto& rows = QvUtils::getAsrLanList();
    if (index < 0 || static_cast<uint64_t>(index) >= rows.size()) return;
    const std::string& name = rows[static_cast<std::size_t>(index)];
    // Stores the row index as a decimal string, which setData hands back to getLanShow.
    config_.setConfig("asrLan", std::to_string(index));
    view_.setAsrLanText(name);
    log(9, "切换识别语种 " + name);
  } else if (tag == kEffectListTag) {
    // The field says "动态" here and "动感" when the page is built: both name row 0.
    if (index == 0) {
      set("typing_mode", "0");
      log(1, "开启 动态修正打字");
      view_.setEffectText("动态修正打字");
    } else if (index == 1) {
      set("typing_mode", "1");
      log(1, "开启 整句输入打字");
      view_.setEffectText("整句输入打字");
    }
  }
}
