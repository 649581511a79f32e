#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Keyboard.h"

namespace platform {

// Types through the XTest extension. Each character is typed on a spare keycode (one the keymap
// leaves empty) bound for the moment to the character's keysym on every shift level and group,
// so the layout, a held Shift or the active group do not change what arrives. Spare keycodes
// are used in turn, so a client that reads the keymap late still sees the binding its key event
// was made with; the bindings are removed after a quiet second and when the keyboard is dropped.
class XTestKeyboard final : public Keyboard {
 public:
  // display: an X display name; empty uses DISPLAY.
  explicit XTestKeyboard(const std::string& display = {});
  ~XTestKeyboard() override;
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  bool isAvailable() override;
  bool typeText(const std::string& utf8) override;
  bool paste() override;
  bool copy() override;

  // The keysym a code point is typed as (X11's Unicode keysyms, Latin-1 as itself, controls
  // as their keys); 0 for a code point that cannot be typed.
  static uint32_t keysymFor(char32_t codePoint);
  // The code points of UTF-8 text; an invalid byte becomes U+FFFD.
  static std::u32string codePoints(const std::string& utf8);

 private:
  struct State;
  bool typeKeysym(uint32_t keysym, bool withControl);
  unsigned bindSpare(uint32_t keysym);
  void restoreNow();

  std::unique_ptr<State> state_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread restorer_;
  bool stopping_ = false;
  int64_t lastUseTick_ = 0;
};

}  // namespace platform
