/*
 * Paints one screen's capture window from the last state the controller passed to show. It
 * forwards left-button mouse events and Escape to that controller, with positions moved from
 * window to desktop coordinates. The frozen picture is kept plain and darkened; each paint draws
 * the dark copy, then the plain picture inside the selection with annotations, outline, handles
 * and size tip on top. paintAnnotations serves both the live view and renderPng, so the saved
 * image matches the screen. Text and label boxes, at most one per tool, are child widgets made by
 * openBox and read back by closeBox.
 */
#include "capture/ui/CaptureOverlay.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "capture/ui/AnnotationBoxes.h"
#include "capture/ui/ToolSettingView.h"
#include "capture/ui/ToolView.h"
#include "capture/ui/tools/AnnotationPainter.h"

namespace capture {

namespace {

const QColor kOutline(0x11, 0x91, 0xFE);
constexpr int kToolGap = 4;

}  // namespace

CaptureOverlay::CaptureOverlay(QImage picture, const Rect& frame, CanvasInput& input)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::Tool),
      picture_(std::move(picture)),
      frame_(frame),
      input_(input),
      toolbar_(new ToolView(this, [this](int tag) { input_.toolClick(tag); })),
      panel_(new ToolSettingView(this, [this](int choice) { input_.settingChoice(choice); })) {
  setObjectName(QStringLiteral("captureOverlay"));
  setWindowTitle(QStringLiteral("Tessaly capture"));
  // The dark copy covers every pixel of the window, so Qt need not clear the background before
  // painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  dark_ = picture_.copy();
  {
    QPainter p(&dark_);
    p.fillRect(dark_.rect(), QColor(0, 0, 0, 84));  // a third dimmer
  }
  toolbar_->hide();
  panel_->hide();
  setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.w),
              static_cast<int>(frame.h));
  QWidget::show();
  raise();
  activateWindow();
}

CaptureOverlay::~CaptureOverlay() = default;

QRect CaptureOverlay::local(const Rect& r) const {
  return QRect(static_cast<int>(r.x - frame_.x), static_cast<int>(r.y - frame_.y),
               static_cast<int>(r.w), static_cast<int>(r.h));
}

Point CaptureOverlay::desktop(QPointF p) const {
  return {p.x() + frame_.x, p.y() + frame_.y};
}

void CaptureOverlay::show(const CanvasState& state) {
  state_ = state;
  annotations_ = state.annotations ? *state.annotations : std::vector<DrawPointInfo>{};
  // The overlay keeps its own copy and points its state at it, so the pointer stays valid after
  // the caller's vector changes or goes away.
  state_.annotations = &annotations_;
  if (state_.selection && (state_.toolbar || state_.panelTool)) {
    placeToolkit(local(*state_.selection));
  } else {
    toolbar_->hide();
    panel_->hide();
  }
  update();
}

void CaptureOverlay::placeToolkit(const QRect& r) {
  // The tool bar marks a current tool only while annotating with a panel open; -1 marks none.
  toolbar_->setCurrentTool(
      state_.state == CaptureState::annotating && state_.panelTool ? *state_.panelTool : -1);
  // Right-aligned under the selection; inside its bottom edge when the screen ends there.
  const int x = std::max(ToolView::kWidth, r.right() + 1) - ToolView::kWidth;
  int y = r.bottom() + 1 + kToolGap;
  if (y + ToolView::kHeight > height())
    y = std::max(0, r.bottom() + 1 - ToolView::kHeight - kToolGap);
  toolbar_->move(x, y);
  toolbar_->setVisible(state_.toolbar);
  if (!state_.panelTool) {
    panel_->hide();
    return;
  }
  const PanelPlacement placement = panelPlacementOf(*state_.panelTool);
  const int right = r.right() + 1 - placement.rightInset;
  int panelY = y + ToolView::kHeight + kToolGap;
  // The panel, 30 high, goes under the tool bar, or above it when it would pass the window's
  // bottom.
  if (panelY + 30 > height()) panelY = y - 30 - kToolGap;
  panel_->move(std::max(placement.width, right) - placement.width, panelY);
  panel_->show();
  panel_->raise();
}

void CaptureOverlay::openBox(int tool, Point press, const ToolStyle& style) {
  // A reference to the member, so storing the new box below replaces the one the overlay holds;
  // deleting first means a second open of the same tool leaves a single box.
  AnnotationBox*& slot = tool == kText ? textBox_ : labelBox_;
  delete slot;
  const QPoint at(static_cast<int>(press.x - frame_.x), static_cast<int>(press.y - frame_.y));
  if (tool == kText) {
    slot = new ScreenShotEidtView(this, at, style);
  } else {
    slot = new ScreenShotLabelEditView(this, at, style);
  }
  // The window is activated before the editor takes focus, so typed keys reach the editor.
  activateWindow();
  slot->focusEditor();
}

std::optional<BoxText> CaptureOverlay::closeBox(int tool) {
  AnnotationBox*& slot = tool == kText ? textBox_ : labelBox_;
  if (!slot) return std::nullopt;
  const QRect f = slot->textFrame();
  BoxText box{slot->text().toStdString(),
              {f.x() + frame_.x, f.y() + frame_.y, static_cast<double>(f.width()),
               static_cast<double>(f.height())}};
  // deleteLater defers destroying the box to the event loop instead of deleting it at once.
  slot->deleteLater();
  slot = nullptr;
  // Focus returns to the overlay, so Escape again reaches keyPressEvent.
  setFocus();
  return box;
}

void CaptureOverlay::restyleBox(int tool, const ToolStyle& style) {
  AnnotationBox* box = tool == kText ? textBox_ : labelBox_;
  if (box) box->setStyle(style);
}

void CaptureOverlay::paintAnnotations(QPainter& painter,
                                      const std::vector<DrawPointInfo>& annotations,
                                      const DrawPointInfo* current) const {
  painter.setRenderHint(QPainter::Antialiasing);
  // Annotations hold desktop coordinates; passing the screen's origin lets each painter place them
  // on this window's picture.
  const QPointF origin(frame_.x, frame_.y);
  for (const DrawPointInfo& info : annotations)
    painterFor(info.drawType).paint(painter, info, origin);
  if (current) painterFor(current->drawType).paint(painter, *current, origin);
}

std::optional<std::vector<uint8_t>> CaptureOverlay::renderPng(
    const Rect& selection, const std::vector<DrawPointInfo>& annotations) {
  // Clipped to the picture; a selection wholly off this screen gives no image.
  const QRect r = local(selection).intersected(picture_.rect());
  if (r.isEmpty()) return std::nullopt;
  QImage out = picture_.copy(r);
  {
    QPainter p(&out);
    // Shifting by the crop's top-left lets annotations be painted in window coordinates: with the
    // crop at (10, 20), a point at window (10, 20) lands at (0, 0) of the image.
    p.translate(-r.topLeft());
    p.setClipRect(r);
    paintAnnotations(p, annotations, nullptr);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // A failed buffer open or PNG encode gives no result instead of partial bytes.
  if (!buffer.open(QIODevice::WriteOnly) || !out.save(&buffer, "PNG")) return std::nullopt;
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void CaptureOverlay::hide() {
  toolbar_->hide();
  panel_->hide();
  QWidget::hide();
}

void CaptureOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, dark_);
  if (!state_.selection) return;
  // Only the part of the selection that lies on this screen is painted bright.
  const QRect r = local(*state_.selection).intersected(rect());
  if (r.isEmpty()) return;
  paintSelection(p, r);
  if (state_.tip) paintTip(p, r);
}

void CaptureOverlay::paintSelection(QPainter& p, const QRect& r) {
  p.drawImage(r, picture_, r);
  if (state_.state == CaptureState::annotating) {
    p.save();
    p.setClipRect(r);
    paintAnnotations(p, annotations_, state_.current ? &*state_.current : nullptr);
    p.restore();
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kOutline, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(r).adjusted(-1, -1, 1, 1));
  // Resize handles show only in the selected state, not while annotating.
  if (state_.state != CaptureState::selected) return;
  p.setPen(QPen(kOutline, 1));
  p.setBrush(Qt::white);
  const Rect sel{static_cast<double>(r.x()), static_cast<double>(r.y()),
                 static_cast<double>(r.width()), static_cast<double>(r.height())};
  for (int h = kTopLeft; h <= kBottomRight; ++h) {
    const Point c = handleCenter(sel, h);
    p.drawEllipse(QPointF(c.x, c.y), 5, 5);
  }
}

void CaptureOverlay::paintTip(QPainter& p, const QRect& r) {
  // A 320 by 200 selection reads "320X200".
  const QString text = QStringLiteral("%1X%2").arg(r.width()).arg(r.height());
  // Above the selection; inside it when the screen ends there.
  QRectF box(r.x() + 4, r.y() - 30, 100, 25);
  if (box.y() < 0) box.moveTop(r.y() + 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 128));
  p.drawRoundedRect(box, 4, 4);
  QFont font = p.font();
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void CaptureOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press counts as one click and a double click as two; other buttons are ignored.
  input_.mouseDown(desktop(event->position()), 1);
}

void CaptureOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  input_.mouseDown(desktop(event->position()), 2);
}

void CaptureOverlay::mouseMoveEvent(QMouseEvent* event) {
  // Moves with the left button held are reported as drags, all others as hover.
  if (event->buttons() & Qt::LeftButton) {
    input_.mouseDragged(desktop(event->position()));
  } else {
    input_.mouseMoved(desktop(event->position()));
  }
}

void CaptureOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  input_.mouseUp(desktop(event->position()));
}

void CaptureOverlay::keyPressEvent(QKeyEvent* event) {
  // The key watcher ends the session too when it runs; ending twice is harmless.
  if (event->key() == Qt::Key_Escape) {
    input_.escape();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace capture
