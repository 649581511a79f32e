#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "capture/CaptureCanvas.h"

namespace capture {

class AnnotationBox;
class ToolSettingView;
class ToolView;

// One screen's capture window: borderless, above everything, showing the frozen picture dimmed
// with the selection bright, its outline, handles, size tip, annotations, tool bar and settings
// panel. Mouse and keys go to the screen's controller in desktop coordinates; this class only
// paints what the controller's state says.
class CaptureOverlay final : public QWidget, public CaptureCanvas {
 public:
  // `picture` is the screen's frozen image at the screen's size; `frame` the screen's place.
  CaptureOverlay(QImage picture, const Rect& frame, CanvasInput& input);
  ~CaptureOverlay() override;

  void show(const CanvasState& state) override;
  void openBox(int tool, Point press, const ToolStyle& style) override;
  std::optional<BoxText> closeBox(int tool) override;
  void restyleBox(int tool, const ToolStyle& style) override;
  std::optional<std::vector<uint8_t>> renderPng(
      const Rect& selection, const std::vector<DrawPointInfo>& annotations) override;
  void hide() override;
  bool pictureIsBlack() const override { return black_; }
  void setPictureIsBlack(bool black) { black_ = black; }

  // Paints the annotations onto a picture of this screen (the live view and the result).
  void paintAnnotations(QPainter& painter, const std::vector<DrawPointInfo>& annotations,
                        const DrawPointInfo* current) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect local(const Rect& r) const;
  Point desktop(QPointF local) const;
  void paintSelection(QPainter& p, const QRect& r);
  void paintTip(QPainter& p, const QRect& r);
  void placeToolkit(const QRect& r);

  QImage picture_;
  QImage dark_;
  Rect frame_;
  CanvasInput& input_;
  CanvasState state_;
  std::vector<DrawPointInfo> annotations_;
  ToolView* toolbar_;
  ToolSettingView* panel_;
  AnnotationBox* textBox_ = nullptr;
  AnnotationBox* labelBox_ = nullptr;
  bool black_ = false;
};

}  // namespace capture
