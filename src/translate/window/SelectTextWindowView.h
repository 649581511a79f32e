#pragma once

#include <functional>
#include <optional>
#include <string>

// Rectangles and points on the desktop as the window system has them: origin at the top left of
// the virtual desktop, y downwards, in device-independent pixels.
struct DesktopPoint {
  int x = 0;
  int y = 0;
  bool operator==(const DesktopPoint&) const = default;
};

struct DesktopRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const DesktopRect&) const = default;
};

// The select-text window as its controller drives it. Main thread only.
class SelectTextWindowView {
 public:
  enum class Tone { Progress, Result, Error };
  using PathChosen = std::function<void(const std::optional<std::string>& path)>;

  virtual ~SelectTextWindowView() = default;
  // The pointer and the usable area of the screen it is on.
  virtual DesktopPoint pointer() const = 0;
  virtual DesktopRect screenAreaAt(DesktopPoint point) const = 0;
  virtual void showText(const std::string& text, Tone tone) = 0;
  // Moves the window to frame and brings it to the front without taking the keyboard focus.
  virtual void showAt(DesktopRect frame) = 0;
  // Where the window is now (the user may have moved it).
  virtual DesktopRect frame() const = 0;
  virtual void hideWindow() = 0;
  // A short message over the window ("复制成功", a save failure).
  virtual void showNotice(const std::string& text) = 0;
  // Asks where to save; done gets the path, or none when the user cancelled.
  virtual void askSavePath(const std::string& proposedName, PathChosen done) = 0;
};
