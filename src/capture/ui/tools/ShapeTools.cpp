/*
 * Paints rectangle, ellipse and arrow records onto a picture, moving each desktop point into
 * picture coordinates by subtracting origin. The rectangle and ellipse share one box and one pen.
 * The box is normalised from the start and end points; the pen has round ends and uses the
 * record's colour and size. The arrow takes its shaft and head from arrowShape and draws the head
 * filled in the stroke colour.
 */
#include "capture/ui/tools/ShapeTools.h"

#include <QPainter>
#include <QPainterPath>

#include "capture/StrokeGeometry.h"

namespace capture {

namespace {

// The record's rectangle on the picture, normalised; none when too thin to draw.
std::optional<QRectF> boxOf(const DrawPointInfo& info, QPointF origin) {
  // The start point is shifted by origin. Width and height are end minus start, so they are
  // negative when dragged up or left.
  const Rect r = Rect{info.startPoint.x - origin.x(), info.startPoint.y - origin.y(),
                      info.endPoint.x - info.startPoint.x, info.endPoint.y - info.startPoint.y}
                     .normalized();
  // A side shorter than 0.1 (its square below 0.01) is too thin to draw: a drag of 0.05 px draws
  // nothing.
  if (r.w * r.w < 0.01 || r.h * r.h < 0.01) return std::nullopt;
  return QRectF(r.x, r.y, r.w, r.h);
}

QPen strokeOf(const DrawPointInfo& info) {
  return QPen(qColorOf(info.style.color), info.style.size, Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
}

}  // namespace

void RectangleTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  const std::optional<QRectF> r = boxOf(info, origin);
  if (!r) return;
  painter.setPen(strokeOf(info));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(*r);
}

void EllipseTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  const std::optional<QRectF> r = boxOf(info, origin);
  if (!r) return;
  painter.setPen(strokeOf(info));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(*r);
}

void ArrowTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  const ArrowShape shape = arrowShape(info.startPoint, info.endPoint);
  // An empty shaft from arrowShape means there is nothing to draw.
  if (shape.shaft.empty()) return;
  // Moves a desktop point onto the picture by subtracting origin.
  auto at = [&](Point p) { return QPointF(p.x - origin.x(), p.y - origin.y()); };
  QPainterPath head;
  head.moveTo(at(shape.head[0]));
  head.lineTo(at(shape.head[1]));
  head.lineTo(at(shape.head[2]));
  head.closeSubpath();
  painter.setPen(strokeOf(info));
  // The brush fills the closed head; drawLine ignores the brush, so the shaft is drawn with the
  // pen only.
  painter.setBrush(qColorOf(info.style.color));
  painter.drawLine(at(shape.shaft[0]), at(shape.shaft[1]));
  painter.drawPath(head);
}

}  // namespace capture
