#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"

// The two voice windows as their controllers drive them. Frames are in screen points with the
// origin at the bottom left of the main screen; content rectangles with the origin at the bottom
// left of their container. Showing a window never takes the keyboard focus from the application
// the text is typed into.

class WaveWindowView {
 public:
  virtual ~WaveWindowView() = default;
  virtual double screenWidth() const = 0;
  virtual void setFrame(const core::Rect& frame) = 0;
  // Above ordinary windows, without activating this application.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Redraws the bar graph with these bars (inside the graph area).
  virtual void drawBars(const std::vector<core::Rect>& bars) = 0;
  // What the close button does.
  virtual void setCloseAction(std::function<void()> action) = 0;
};

// What the correction window shows: its frame, the text holder (none while hidden), the text
// field inside the holder and the close button.
struct CorrectWindowLayout {
  core::Rect frame;
  std::optional<core::Rect> textHolder;
  std::optional<core::Rect> textField;  // inside the holder
  std::string text;
  core::Rect closeButton;
  bool operator==(const CorrectWindowLayout&) const = default;
};

class CorrectWindowView {
 public:
  virtual ~CorrectWindowView() = default;
  virtual double screenWidth() const = 0;
  // The width of the text in the 16-point system font.
  virtual double textWidth(const std::string& text) const = 0;
  virtual void setLayout(const CorrectWindowLayout& layout) = 0;
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  virtual void setCloseAction(std::function<void()> action) = 0;
};

// Makes the windows of one device controller (Qt in the program, fakes in tests).
class VoiceWindowFactory {
 public:
  virtual ~VoiceWindowFactory() = default;
  virtual std::unique_ptr<WaveWindowView> makeWaveWindow() = 0;
  virtual std::unique_ptr<CorrectWindowView> makeCorrectWindow() = 0;
};
