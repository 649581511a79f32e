/*
 * Runs one screen's side of a capture. It turns the overlay's mouse, tool-bar and settings input
 * into the selection, the annotations and the open text box, then sends a fresh CanvasState to the
 * canvas after each change. The capture state and the current tool live in the manager, so a state
 * change on one screen is seen by all; the selection, drag and annotations belong to this screen.
 * A press while hovering starts a selection, a press while selected drags it, and a tool tag
 * switches to annotating.
 */
#include "capture/ScreenShotWindowControl.h"

#include "capture/ScreenShotManager.h"
#include "capture/WindowPick.h"
#include "core/QvConfig.h"

namespace capture {

namespace {

// Tool-bar tags, right to left as they are numbered.
enum Tag : int {
  kTagOk = 0,
  kTagCancel = 1,
  kTagSave = 2,
  kTagOcr = 3,
  kTagUndo = 4,
  kTagFirstTool = 5,  // tags 5–11 are the tools 0–6: 5 the text, 11 the rectangle
  kTagLastTool = 11,
};

}  // namespace

ScreenShotWindowControl::ScreenShotWindowControl(ScreenShotManager& manager, QvConfig& config,
                                                 Rect screenFrame)
    : manager_(manager), config_(config), frame_(screenFrame) {}

void ScreenShotWindowControl::attach(std::unique_ptr<CaptureCanvas> canvas) {
  canvas_ = std::move(canvas);
  redraw();
}

CaptureState ScreenShotWindowControl::state() const {
  return manager_.captureState();
}
void ScreenShotWindowControl::setState(CaptureState state) {
  manager_.setCaptureState(state);
}

void ScreenShotWindowControl::redraw() {
  if (!canvas_) return;
  CanvasState s;
  s.state = state();
  s.selection = selection_;
  // The tip and the tool bar are requested by flags, but they only show while a selection exists.
  s.tip = tip_ && selection_.has_value();
  s.toolbar = toolbar_ && selection_.has_value();
  if (panel_ && state() == CaptureState::annotating) s.panelTool = manager_.drawType();
  s.annotations = &annotations_;
  s.current = current_;
  canvas_->show(s);
}

void ScreenShotWindowControl::hoverAt(Point p,
                                      const std::vector<platform::DesktopWindow>& windows) {
  std::optional<Rect> next;
  // A pointer off this screen gives no selection, so the screens the pointer has left drop their
  // highlight.
  if (frame_.contains(p)) next = pickWindow(windows, p, frame_);
  const bool same =
      next.has_value() == selection_.has_value() && (!next || next->sameWhenTruncated(*selection_));
  if (same) return;
  selection_ = next;
  redraw();
}

void ScreenShotWindowControl::mouseMoved(Point p) {
  if (state() == CaptureState::hovering) manager_.hover(p);
}

void ScreenShotWindowControl::mouseDown(Point p, int clickCount) {
  const CaptureState s = state();
  // A double click with a selection, outside hovering, finishes as copy.
  if (clickCount == 2 && s != CaptureState::hovering && selection_) {
    toolClick(kTagOk);
    return;
  }
  switch (s) {
    case CaptureState::hovering:
      // The press decides the screen: the others drop their hover highlight.
      manager_.hover(p);
      setState(CaptureState::pressed);
      startPoint_ = p;
      tip_ = true;
      break;
    case CaptureState::selected:
      if (!selection_) return;
      startPoint_ = p;
      // The drag works on a normalised copy; dragDirection_ may be kNoHandle, and then
      // mouseDragged ignores the drag.
      dragRect_ = selection_->normalized();
      dragDirection_ = dragDirectionFromPoint(dragRect_, p);
      tip_ = true;
      break;
    case CaptureState::annotating:
      if (selection_ && selection_->contains(p)) beginAnnotation(p);
      return;
    default:
      return;
  }
  redraw();
}

void ScreenShotWindowControl::mouseDragged(Point p) {
  switch (state()) {
    case CaptureState::pressed:
    case CaptureState::selecting:
      // Only the screen whose frame holds the press point turns a drag into a selection.
      if (!frame_.contains(startPoint_)) return;
      setState(CaptureState::selecting);
      selection_ = selectionBetween(startPoint_, p, frame_);
      break;
    case CaptureState::selected: {
      if (dragDirection_ == kNoHandle || !selection_) return;
      const DragStep step = dragStep(dragRect_, dragDirection_, startPoint_, p, frame_);
      dragRect_ = step.drag;
      // Clipped to the screen again, because resizing through a handle is not clamped the way a
      // move is.
      selection_ = step.selection.intersected(frame_);
      startPoint_ = step.nextStart;
      break;
    }
    case CaptureState::annotating:
      if (!rectDrawing_) return;
      // Pen and mosaic keep every dragged point as their trail; other shapes use only the start
      // and the current point.
      if (manager_.drawType() == kPen || manager_.drawType() == kMosaic) trail_.push_back(p);
      current_ = shapeTo(p);
      break;
    default:
      return;
  }
  redraw();
}

void ScreenShotWindowControl::mouseUp(Point p) {
  const CaptureState s = state();
  if (s == CaptureState::annotating) {
    if (!rectDrawing_) return;
    rectDrawing_ = false;
    // shapeTo always gives a shape, so each finished drag adds an annotation, even one that did
    // not move.
    if (std::optional<DrawPointInfo> shape = shapeTo(p)) annotations_.push_back(std::move(*shape));
    trail_.clear();
    current_.reset();
    redraw();
    return;
  }
  if (s == CaptureState::pressed || s == CaptureState::selecting) setState(CaptureState::selected);
  if (selection_) toolbar_ = true;
  // Cleared so that a later drag without a fresh press moves nothing.
  dragDirection_ = kNoHandle;
  redraw();
}

void ScreenShotWindowControl::beginAnnotation(Point p) {
  const int tool = manager_.drawType();
  if (isTextTool(tool)) {
    // A press while a box is open only commits it; the next press opens a new box at that point.
    if (openBox_) {
      commitBox(*openBox_);
    } else if (canvas_) {
      openBox_ = tool;
      canvas_->openBox(tool, p, readToolStyle(config_, tool));
    }
    return;
  }
  rectDrawing_ = true;
  rectBeginPoint_ = p;
  trail_.clear();
}

std::optional<DrawPointInfo> ScreenShotWindowControl::shapeTo(Point p) const {
  DrawPointInfo info;
  info.drawType = manager_.drawType();
  info.startPoint = rectBeginPoint_;
  info.endPoint = p;
  info.style = readToolStyle(config_, info.drawType);
  if (info.drawType == kPen || info.drawType == kMosaic) info.points = trail_;
  return info;
}

void ScreenShotWindowControl::commitBox(int tool) {
  if (!canvas_ || openBox_ != tool) return;
  // Cleared first, so the box counts as closed even when nothing is kept; an empty text adds no
  // annotation.
  openBox_.reset();
  const std::optional<BoxText> box = canvas_->closeBox(tool);
  if (!box || box->text.empty()) return;
  DrawPointInfo info;
  info.drawType = tool;
  info.startPoint = box->frame.origin();
  info.endPoint = {box->frame.right(), box->frame.bottom()};
  info.style = readToolStyle(config_, tool);
  info.content = box->text;
  annotations_.push_back(std::move(info));
  redraw();
}

void ScreenShotWindowControl::toolClick(int tag) {
  if (tag >= kTagOk && tag <= kTagOcr) {
    // Open boxes are committed first so that any typed text appears in the finished picture.
    commitBox(kText);
    commitBox(kLabel);
    manager_.finish(tag, *this);
    return;
  }
  if (tag == kTagUndo) {
    backOne();
    return;
  }
  if (tag >= kTagFirstTool && tag <= kTagLastTool) chooseTool(tag - kTagFirstTool);
}

void ScreenShotWindowControl::chooseTool(int tool) {
  // Another tool commits the box the user was typing in, so the text is kept.
  if (tool != kText) commitBox(kText);
  if (tool != kLabel) commitBox(kLabel);
  manager_.setDrawType(tool);
  setState(CaptureState::annotating);
  tip_ = false;
  panel_ = openToolPanel(config_, tool);
  redraw();
}

void ScreenShotWindowControl::settingChoice(int choice) {
  // Choices 0–2 set the size and 3–8 the colour; a colour is refused for a tool without a colour
  // key.
  if (!panel_ || choice < 0 || choice > 8) return;
  const int tool = manager_.drawType();
  if (choice >= 3 && !colorKeyOf(tool)) return;
  chooseOnToolPanel(config_, tool, choice);
  if (choice <= 2) {
    panel_->size = choice;
  } else {
    panel_->color = choice;
  }
  // An open box of this tool takes the new style at once.
  if (openBox_ && *openBox_ == tool && canvas_)
    canvas_->restyleBox(tool, readToolStyle(config_, tool));
  redraw();
}

void ScreenShotWindowControl::escape() {
  manager_.endCapture(std::nullopt);
}

void ScreenShotWindowControl::backOne() {
  if (annotations_.empty()) return;
  annotations_.pop_back();
  redraw();
}

void ScreenShotWindowControl::hide() {
  if (canvas_) canvas_->hide();
}

std::optional<std::vector<uint8_t>> ScreenShotWindowControl::finishImage() {
  if (!canvas_ || !selection_) return std::nullopt;
  const Rect r = selection_->intersected(frame_);
  // A selection that does not overlap the screen renders nothing.
  if (r.w <= 0 || r.h <= 0) return std::nullopt;
  return canvas_->renderPng(r, annotations_);
}

}  // namespace capture
