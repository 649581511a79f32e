#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "capture/CaptureCanvas.h"
#include "capture/ToolStyle.h"

class QvConfig;

namespace capture {

class ScreenShotManager;

// One screen of a capture session: its selection, its annotations and the gestures on its
// overlay. The session's state and tool are the manager's, shared by all screens.
// What runs where: everything on the main loop.
class ScreenShotWindowControl final : public CanvasInput {
 public:
  ScreenShotWindowControl(ScreenShotManager& manager, QvConfig& config, Rect screenFrame);

  // Takes the overlay that reports to this controller.
  void attach(std::unique_ptr<CaptureCanvas> canvas);
  // Hover selection: the window under p when p is on this screen, else nothing.
  void hoverAt(Point p, const std::vector<platform::DesktopWindow>& windows);
  void backOne();
  void hide();
  std::optional<std::vector<uint8_t>> finishImage();

  void mouseDown(Point p, int clickCount) override;
  void mouseDragged(Point p) override;
  void mouseUp(Point p) override;
  void mouseMoved(Point p) override;
  void toolClick(int tag) override;
  void settingChoice(int choice) override;
  void escape() override;

  const Rect& screenFrame() const { return frame_; }
  const std::optional<Rect>& selection() const { return selection_; }
  const std::vector<DrawPointInfo>& annotations() const { return annotations_; }
  const std::optional<PanelChecks>& panelChecks() const { return panel_; }

 private:
  CaptureState state() const;
  void setState(CaptureState state);
  void redraw();
  void chooseTool(int tool);
  void commitBox(int tool);
  void beginAnnotation(Point p);
  std::optional<DrawPointInfo> shapeTo(Point p) const;

  ScreenShotManager& manager_;
  QvConfig& config_;
  Rect frame_;
  std::unique_ptr<CaptureCanvas> canvas_;
  std::optional<Rect> selection_;
  Rect dragRect_;
  Point startPoint_;
  int dragDirection_ = kNoHandle;
  bool tip_ = false;
  bool toolbar_ = false;
  std::optional<PanelChecks> panel_;
  std::vector<DrawPointInfo> annotations_;
  std::optional<DrawPointInfo> current_;
  bool rectDrawing_ = false;
  Point rectBeginPoint_;
  std::vector<Point> trail_;
  std::optional<int> openBox_;  // the tool of the open text or label box
};

}  // namespace capture
