#pragma once

#include <string>

#include "platform/PrintableText.h"

namespace platform {

// Synthetic key events into the focused window.
//
// Text from outside (a dictation result, a translation, a service answer) may carry controls that
// would press Return, Tab or BackSpace in the focused window, where a terminal would run them.
// typeText therefore types only printableText(utf8); the one key a caller may press beyond that
// is pressReturn, for the program's own "press Return after the text" rule.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // False when this session cannot synthesise key events (no XTest, no display).
  virtual bool isAvailable() = 0;
  // Types the printable characters of UTF-8 text, one key press and release per character, in
  // order. A character outside the Basic Multilingual Plane is one character here (one key
  // event), not two UTF-16 units. False when the text could not be typed.
  bool typeText(const std::string& utf8) { return typePrintable(printableText(utf8)); }
  // Presses and releases Return.
  virtual bool pressReturn() = 0;
  // Control+V and Control+C into the focused window.
  virtual bool paste() = 0;
  virtual bool copy() = 0;
  // Why the last call failed, for the log; empty after a call that worked.
  virtual std::string problem() const { return {}; }

 protected:
  // utf8 holds printable characters only.
  virtual bool typePrintable(const std::string& utf8) = 0;
};

}  // namespace platform
