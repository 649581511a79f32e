#pragma once

#include <string>
#include <vector>

// The typing page as its settings logic drives it.
class InputSettingsView {
 public:
  virtual ~InputSettingsView() = default;
  virtual void setAsrOpen(bool on) = 0;  // the voice-key switch
  virtual void setAsrOpenVisible(bool visible) = 0;
  virtual void setAsrLanText(const std::string& name) = 0;
  // Long press selected (short press otherwise).
  virtual void setLongPress(bool longPress) = 0;
  // One of the switches, by its tag (InputSettings::kPunTag...).
  virtual void setSwitch(int tag, bool on) = 0;
  // "图标+文字" selected ("音量条" otherwise).
  virtual void setIconAndText(bool iconAndText) = 0;
  virtual void setEffectText(const std::string& text) = 0;
  // Opens a pop-up list of rows under the field of the list's tag.
  virtual void showDropList(int tag, const std::vector<std::string>& rows) = 0;
  // The keyboard voice key shown in the field of the list's tag (kAsrKeyListTag, kTraKeyListTag).
  virtual void setVoiceKeyText(int /*tag*/, const std::string& /*label*/) {}
};
