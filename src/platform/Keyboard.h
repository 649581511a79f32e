#pragma once

#include <string>

namespace platform {

// Synthetic key events into the focused window.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // False when this session cannot synthesise key events (no XTest, no display).
  virtual bool isAvailable() = 0;
  // Types UTF-8 text, one key press and release per character, in order. A character outside
  // the Basic Multilingual Plane is one character here (one key event), not two UTF-16 units.
  // "\n" presses Return and "\t" Tab. False when the text could not be typed.
  virtual bool typeText(const std::string& utf8) = 0;
  // Control+V and Control+C into the focused window.
  virtual bool paste() = 0;
  virtual bool copy() = 0;
};

}  // namespace platform
