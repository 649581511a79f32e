/*
 * Maps X keycodes from the key watcher to the table's key codes and modifier flags, then maps each
 * resulting event to an action. KeyTranslator tracks held modifiers itself and treats the two
 * configured voice keys as F20 and F19 ahead of any other meaning. action then matches key codes
 * and exact modifier-flag sets, so an extra held modifier makes a combination miss.
 */
#include "device/KeyTable.h"

#include <array>

namespace keytable {

namespace {

// evdev X keycodes (Linux input code + 8).
constexpr uint32_t kXF20 = 198;
constexpr uint32_t kXF19 = 197;
constexpr uint32_t kXKeyX = 53;
constexpr uint32_t kXKeyZ = 52;
constexpr uint32_t kXEscape = 9;
constexpr uint32_t kXLeftControl = 37;
constexpr uint32_t kXRightControl = 105;
constexpr uint32_t kXLeftShift = 50;
constexpr uint32_t kXRightShift = 62;
constexpr uint32_t kXLeftAlt = 64;
constexpr uint32_t kXRightAlt = 108;
constexpr uint32_t kXLeftSuper = 133;
constexpr uint32_t kXRightSuper = 134;

struct Modifier {
  uint32_t xKeycode;
  uint64_t sideBit;
  uint64_t groupBit;
};
// Each modifier sets its side bit and its group bit; both keys of a pair share one group bit.
constexpr std::array<Modifier, 8> kModifiers = {{
    {kXLeftControl, kLeftControl, kControl},
    {kXRightControl, kRightControl, kControl},
    {kXLeftShift, kLeftShift, kShift},
    {kXRightShift, kRightShift, kShift},
    {kXLeftAlt, kLeftOption, kOption},
    {kXRightAlt, kRightOption, kOption},
    {kXLeftSuper, kLeftCommand, kCommand},
    {kXRightSuper, kRightCommand, kCommand},
}};

// Control and Option, either side, nothing else.
constexpr std::array<uint64_t, 4> kCaptureFlags = {0xC0121, 0xC0141, 0xC2120, 0xC2140};
// Left Command alone; on Linux Control alone is the undo users know, so either Control too.
constexpr std::array<uint64_t, 3> kBackFlags = {0x100108, kAlways | kControl | kLeftControl,
                                                kAlways | kControl | kRightControl};

// Exact equality, not a mask test: the flags must equal one listed set bit for bit, kAlways
// included.
template <std::size_t N>
bool oneOf(uint64_t flags, const std::array<uint64_t, N>& list) {
  for (uint64_t candidate : list) {
    if (flags == candidate) return true;
  }
  return false;
}

Action keyUpAction(uint16_t code, uint64_t flags) {
  // X needs one of the listed combinations; the voice keys need none, so their release acts
  // whatever modifiers are held.
  if (code == kX && oneOf(flags, kCaptureFlags)) return Action::startCapture;
  if (code == kF20) return Action::asrUp;
  if (code == kF19) return Action::traUp;
  if (code == kEscape) return Action::endCapture;
  if (code == kZ && oneOf(flags, kBackFlags)) return Action::back;
  return Action::none;
}

}  // namespace

Action action(const KeyEvent& event) {
  switch (event.type) {
    case KeyEvent::Type::mouseDown:
      return Action::removeDropDown;
    case KeyEvent::Type::keyDown:
      if (event.keyCode == kF20) return Action::asrDown;
      if (event.keyCode == kF19) return Action::traDown;
      return Action::none;
    case KeyEvent::Type::keyUp:
      // A key the translator could not name releases as no action.
      return event.keyCode ? keyUpAction(*event.keyCode, event.modifierFlags) : Action::none;
  }
  return Action::none;
}

const std::vector<VoiceKeyChoice>& voiceKeyChoices() {
  static const std::vector<VoiceKeyChoice> choices = {
      {"F20", "F20", kXF20},
      {"F19", "F19", kXF19},
      {"RightCtrl", "Right Ctrl", kXRightControl},
      {"RightAlt", "Right Alt", kXRightAlt},
      {"Menu", "Menu", 135},
      {"Pause", "Pause", 127},
      {"ScrollLock", "Scroll Lock", 78},
  };
  return choices;
}

uint32_t voiceKeycode(const std::optional<std::string>& value, bool typingKey) {
  if (value) {
    for (const VoiceKeyChoice& choice : voiceKeyChoices()) {
      // Values match exactly: "RightAlt" yields 108, while "rightalt" matches nothing and falls to
      // the default.
      if (*value == choice.value) return choice.xKeycode;
    }
  }
  return typingKey ? kXF20 : kXF19;
}

void KeyTranslator::setVoiceKeys(uint32_t asrKeycode, uint32_t traKeycode) {
  asrKeycode_ = asrKeycode;
  traKeycode_ = traKeycode;
}

std::optional<uint16_t> KeyTranslator::keyCode(uint32_t xKeycode) const {
  // If both voice keys are the same keycode, it always reads as F20.
  if (xKeycode == asrKeycode_) return kF20;
  if (xKeycode == traKeycode_) return kF19;
  switch (xKeycode) {
    case kXKeyX:
      return kX;
    case kXKeyZ:
      return kZ;
    case kXEscape:
      return kEscape;
    default:
      return std::nullopt;
  }
}

uint64_t KeyTranslator::modifierBit(uint32_t xKeycode) {
  for (const Modifier& m : kModifiers) {
    if (m.xKeycode == xKeycode) return m.sideBit;
  }
  return 0;
}

uint64_t KeyTranslator::modifierFlags() const {
  uint64_t flags = kAlways;
  for (const Modifier& m : kModifiers) {
    // With Right Control held: kAlways | kRightControl | kControl = 0x42100.
    if (held_ & m.sideBit) flags |= m.sideBit | m.groupBit;
  }
  return flags;
}

KeyEvent KeyTranslator::keyPress(uint32_t xKeycode) {
  // A voice key chosen among the modifiers (Right Ctrl, Right Alt) is a voice key, not a modifier.
  const std::optional<uint16_t> code = keyCode(xKeycode);
  // The bit is set before the flags are computed, so a modifier's own press already carries it.
  if (!code) held_ |= modifierBit(xKeycode);
  return {KeyEvent::Type::keyDown, code, modifierFlags()};
}

KeyEvent KeyTranslator::keyRelease(uint32_t xKeycode) {
  const std::optional<uint16_t> code = keyCode(xKeycode);
  // Flags are taken before the bit is cleared, so releasing Left Control alone still reports it as
  // held.
  KeyEvent event{KeyEvent::Type::keyUp, code, modifierFlags()};
  if (!code) held_ &= ~modifierBit(xKeycode);
  return event;
}

KeyEvent KeyTranslator::buttonPress() {
  return {KeyEvent::Type::mouseDown, std::nullopt, kAlways};
}

}  // namespace keytable
