/*
 * Paints text and label records. Both put the record's content at a top-left corner taken from the
 * start point, in Arial at the style's size. Text uses the style colour. The label first draws its
 * dot, pointer and dark body through paintFrame, which the typing preview shares. It then writes
 * white text inset by kTextLeft and kTextTop from the box's corner.
 */
#include "capture/ui/tools/TextTools.h"

#include <QPainter>
#include <QPainterPath>

namespace capture {

namespace {

// The box runs from the start point to the end point, shifted by origin; only its top-left corner
// is used for the text.
QRectF frameOf(const DrawPointInfo& info, QPointF origin) {
  return QRectF(info.startPoint.x - origin.x(), info.startPoint.y - origin.y(),
                info.endPoint.x - info.startPoint.x, info.endPoint.y - info.startPoint.y);
}

void drawLines(QPainter& painter, QPointF topLeft, const DrawPointInfo& info, const QColor& color) {
  painter.setFont(annotationFont(info.style.size));
  painter.setPen(color);
  // The rectangle is far larger than any picture, so the text is not cut short by it. With no wrap
  // flag, lines break only at newlines in the content.
  painter.drawText(QRectF(topLeft, QSizeF(100000, 100000)), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(info.content));
}

}  // namespace

void TextTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  drawLines(painter, frameOf(info, origin).topLeft(), info, qColorOf(info.style.color));
}

void LabelTool::paintFrame(QPainter& painter, const QRectF& box, const QColor& dot) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot);
  // The dot is 8 × 8 at the box's left edge, 8 px down. The pointer triangle spans x + 10 to x +
  // 14, and the body runs from x + 14 to the right edge; for a box at (0, 0) that is 100 wide, the
  // body spans x = 14 to 100.
  painter.drawEllipse(QRectF(box.x(), box.y() + 8, 8, 8));
  const QColor shade(0, 0, 0, 128);
  QPainterPath pointer;
  pointer.moveTo(box.x() + 14, box.y() + 8);
  pointer.lineTo(box.x() + 14, box.y() + 16);
  pointer.lineTo(box.x() + 10, box.y() + 12);
  pointer.closeSubpath();
  painter.fillPath(pointer, shade);
  painter.setBrush(shade);
  painter.drawRoundedRect(QRectF(box.x() + 14, box.y(), box.width() - 14, box.height()), 4, 4);
}

void LabelTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  const QRectF box = frameOf(info, origin);
  paintFrame(painter, box, qColorOf(info.style.color));
  drawLines(painter, box.topLeft() + QPointF(kTextLeft, kTextTop), info, Qt::white);
}

}  // namespace capture
