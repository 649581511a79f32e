#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Keyboard.h"

// Xlib's Display, by the name Xlib gives it, so this header needs no X11 header.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

namespace platform {

// Types through the XTest extension. Each character is typed on a spare keycode (one the keymap
// leaves empty) bound for the moment to the character's keysym on every shift level and group,
// so the layout, a held Shift or the active group do not change what arrives. A spare keycode is
// rebound only when its last key event is over a second old, so a client that handles its
// events a second late still reads the binding its key event was made with; the bindings are
// removed after two quiet seconds and when the keyboard is dropped.
//
// An X server busy with other clients may refuse a connection now and then: when there is no
// usable connection, every call tries to open one again.
class XTestKeyboard final : public Keyboard {
 public:
  // Opens a connection to the named display (nullptr: DISPLAY); XOpenDisplay by default.
  using DisplayOpener = std::function<_XDisplay*(const char* name)>;

  // display: an X display name; empty uses DISPLAY.
  explicit XTestKeyboard(const std::string& display = {}, DisplayOpener open = {});
  ~XTestKeyboard() override;
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  bool isAvailable() override;
  bool pressReturn() override;
  bool paste() override;
  bool copy() override;
  std::string problem() const override;

  // The keysym a code point is typed as (X11's Unicode keysyms, Latin-1 as itself); 0 for a
  // code point that is not printable.
  static uint32_t keysymFor(char32_t codePoint);
  // The code points of UTF-8 text; an invalid byte becomes U+FFFD.
  static std::u32string codePoints(const std::string& utf8);

 protected:
  bool typePrintable(const std::string& utf8) override;

 private:
  struct State;
  using Lock = std::unique_lock<std::mutex>;
  // Types under `lock`, which a wait for a keycode may release for a while.
  using Typing = std::function<bool(Lock& lock)>;
  // Opens the connection when there is none; false (and problem_ set) when that fails.
  bool connected();
  // Runs the typing on a connection, one caller at a time, then flushes it to the server.
  bool withConnection(const Typing& typing);
  // Types keysyms from a plain state, on layout keys where the layout has them.
  bool typeKeysyms(const std::vector<uint32_t>& keysyms, Lock& lock);
  bool typeKeysym(uint32_t keysym, bool withControl, Lock& lock);
  // A spare keycode bound to keysym, waiting until one may be rebound; 0 when there is none.
  unsigned bindSpare(uint32_t keysym, Lock& lock);
  void restoreNow();

  std::string displayName_;
  DisplayOpener open_;
  std::unique_ptr<State> state_;
  mutable std::mutex mutex_;
  std::string problem_;
  std::condition_variable wake_;
  std::condition_variable typingDone_;
  bool typing_ = false;
  std::thread restorer_;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point lastTyping_{};
};

}  // namespace platform
