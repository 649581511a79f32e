#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureGeometry.h"
#include "capture/DrawPointInfo.h"
#include "platform/DesktopWindows.h"

namespace capture {

// The session's states, shared by all screens.
enum class CaptureState { idle = 0, hovering, pressed, selecting, selected, annotating };

// What one screen's overlay shows; the overlay only paints it.
struct CanvasState {
  CaptureState state = CaptureState::idle;
  std::optional<Rect> selection;  // clipped to the screen; none: all of it dimmed
  bool tip = false;               // the size tip beside the selection
  bool toolbar = false;
  std::optional<int> panelTool;  // the settings panel, for this tool
  const std::vector<DrawPointInfo>* annotations = nullptr;
  std::optional<DrawPointInfo> current;  // the shape being dragged
};

// What an open text or label box holds when it is committed.
struct BoxText {
  std::string text;
  Rect frame;  // the box on the desktop
};

// One screen's overlay, frozen on that screen's picture (capture/ui).
class CaptureCanvas {
 public:
  virtual ~CaptureCanvas() = default;
  virtual void show(const CanvasState& state) = 0;
  // The text (tool 0) or label (tool 1) box, opened at a press point.
  virtual void openBox(int tool, Point press, const ToolStyle& style) = 0;
  // Closes the box of that tool if one is open, with what was typed.
  virtual std::optional<BoxText> closeBox(int tool) = 0;
  virtual void restyleBox(int tool, const ToolStyle& style) = 0;
  // The selection of the frozen picture with the annotations burnt in, as PNG; none when it
  // cannot be encoded.
  virtual std::optional<std::vector<uint8_t>> renderPng(
      const Rect& selection, const std::vector<DrawPointInfo>& annotations) = 0;
  virtual void hide() = 0;
  // Black all over, as a grab the display server refused comes back.
  virtual bool pictureIsBlack() const { return false; }
};

// What an overlay reports: mouse positions in desktop coordinates, tool-bar tags and settings
// choices.
class CanvasInput {
 public:
  virtual ~CanvasInput() = default;
  virtual void mouseDown(Point p, int clickCount) = 0;
  virtual void mouseDragged(Point p) = 0;
  virtual void mouseUp(Point p) = 0;
  virtual void mouseMoved(Point p) = 0;
  virtual void toolClick(int tag) = 0;
  virtual void settingChoice(int choice) = 0;
  virtual void escape() = 0;
};

// The desktop as the capture sees it (capture/ui on Qt and X11; a fake in tests).
class CaptureDesktop {
 public:
  virtual ~CaptureDesktop() = default;
  // Why no capture can run here (a Wayland session); empty when it can.
  virtual std::string unavailableReason() = 0;
  virtual std::vector<platform::DesktopWindow> windows() = 0;  // front-most first
  virtual std::vector<Rect> screens() = 0;
  // Freezes screen `index` and shows its overlay; none, with the reason, when its picture is
  // unusable.
  virtual std::unique_ptr<CaptureCanvas> openCanvas(std::size_t index, CanvasInput& input,
                                                    std::string* problem) = 0;
  virtual std::optional<Point> pointer() = 0;
};

// Asks where to save, answering later (a dialog must not block the main loop); none: cancelled.
class SaveLocationChooser {
 public:
  virtual ~SaveLocationChooser() = default;
  virtual void choose(const std::string& suggestedName,
                      std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace capture
