#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "session/InputSettingsView.h"

// The typing page's settings: reads the store into the page's controls and writes each change
// at once, with its log line. Main thread.
class InputSettings {
 public:
  // Tags of the page's controls, as the clicks report them.
  enum Tag : int {
    kAsrOpenTag = 0,
    kPunTag = 1,           // "去除标点"
    kCorrTag = 2,          // "中文打字采用自动修正模式"
    kCursorFollowTag = 3,  // no control on the page
    kEnterTag = 4,         // "打完字后模拟回车键"
    kIconAndTextTag = 5,   // "图标+文字"
    kVolumeTag = 6,        // "音量条"
    kLongPressTag = 7,     // "长按模式"
    kShortPressTag = 8,    // "短按模式"
    kAsrLanListTag = 10,   // recognition languages
    kEffectListTag = 11,   // typing effects
    kAsrKeyListTag = 12,   // the keyboard's voice typing key
    kTraKeyListTag = 13,   // the keyboard's voice translation key
  };

  InputSettings(QvConfig& config, core::NotificationCenter& center, InputSettingsView& view);

  // Every control from the stored settings.
  void setData();
  void refreshData(bool hasA5Device);

  void imageClick(int tag);
  void clickActionDeal(int tag);
  void checkClick(int tag);
  // The language field or the effect field was clicked: opens its list.
  void openList(int tag);
  void dropDownSelect(int64_t index, const std::string& value, int tag);

  static const std::vector<std::string>& effectList();

 private:
  // The keyboard's voice keys (a row of this Linux build).
  void showVoiceKeys();
  bool selectVoiceKey(int64_t index, int tag);

  bool isOn(const char* key, bool whenAbsent) const;
  void set(const char* key, const char* value);

  QvConfig& config_;
  core::NotificationCenter& center_;
  InputSettingsView& view_;
};
