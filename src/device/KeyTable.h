#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The key codes and modifier flags the hotkey table is written in, what the desktop's key
// watcher reports translated into them, and the table itself.
//
// X keycodes here are those of the evdev keymap every current X server uses (Linux input code +
// 8). Keys are matched by keycode, not keysym: the stock keymap binds F20 to XF86AudioMicMute and
// F19 to nothing, so a keysym lookup would miss both.
namespace keytable {

// Virtual key codes of the table.
inline constexpr uint16_t kF20 = 90;
inline constexpr uint16_t kF19 = 80;
inline constexpr uint16_t kX = 7;
inline constexpr uint16_t kEscape = 53;
inline constexpr uint16_t kZ = 6;

// Modifier flags: device-independent bits, the side-specific bits beside them, and the bit that
// every key event carries.
inline constexpr uint64_t kAlways = 0x100;
inline constexpr uint64_t kShift = 0x20000;
inline constexpr uint64_t kControl = 0x40000;
inline constexpr uint64_t kOption = 0x80000;
inline constexpr uint64_t kCommand = 0x100000;
inline constexpr uint64_t kLeftControl = 0x1;
inline constexpr uint64_t kLeftShift = 0x2;
inline constexpr uint64_t kRightShift = 0x4;
inline constexpr uint64_t kLeftCommand = 0x8;
inline constexpr uint64_t kRightCommand = 0x10;
inline constexpr uint64_t kLeftOption = 0x20;
inline constexpr uint64_t kRightOption = 0x40;
inline constexpr uint64_t kRightControl = 0x2000;

enum class Action {
  none,
  asrDown,
  traDown,
  startCapture,
  asrUp,
  traUp,
  endCapture,
  back,
  removeDropDown
};

struct KeyEvent {
  enum class Type { keyDown, keyUp, mouseDown };
  Type type = Type::keyDown;
  std::optional<uint16_t> keyCode;  // none: a key the table does not name
  uint64_t modifierFlags = kAlways;
};

// What the table does with one event; checked in the table's order.
Action action(const KeyEvent& event);

// The keys a user may choose as a voice key, by settings value.
struct VoiceKeyChoice {
  const char* value;  // stored in the settings
  const char* label;  // shown on the typing page
  uint32_t xKeycode;
};
const std::vector<VoiceKeyChoice>& voiceKeyChoices();
// The X keycode of a stored choice; the default key when the value is absent or unknown.
uint32_t voiceKeycode(const std::optional<std::string>& value, bool typingKey);

// Settings keys of the two voice keys.
inline constexpr const char* kAsrKeySetting = "voice_key_asr";
inline constexpr const char* kTraKeySetting = "voice_key_tra";

// Turns the watcher's raw X keycodes into table events. Raw events carry no modifier state, so
// the modifier keys are tracked here; Caps Lock and Num Lock are not modifiers of the table.
class KeyTranslator {
 public:
  KeyTranslator(uint32_t asrKeycode, uint32_t traKeycode)
      : asrKeycode_(asrKeycode), traKeycode_(traKeycode) {}
  void setVoiceKeys(uint32_t asrKeycode, uint32_t traKeycode);

  KeyEvent keyPress(uint32_t xKeycode);
  KeyEvent keyRelease(uint32_t xKeycode);
  static KeyEvent buttonPress();
  // The connection to the keyboard was lost: no modifier counts as held any more.
  void forgetModifiers() { held_ = 0; }
  uint64_t modifierFlags() const;

 private:
  std::optional<uint16_t> keyCode(uint32_t xKeycode) const;
  // Returns the side-specific bit of a modifier key, 0 for other keys.
  static uint64_t modifierBit(uint32_t xKeycode);

  uint32_t asrKeycode_;
  uint32_t traKeycode_;
  uint64_t held_ = 0;  // side-specific bits of the held modifier keys
};

}  // namespace keytable
