/*
 * Paints pen strokes as one path of straight segments through the recorded points, with a
 * round-capped pen of the style's colour and size. Paints white-out strokes as white squares that
 * whiteOutSquares computes from the points and the size. Both strokes are shifted by origin onto
 * the picture.
 */
#include "capture/ui/tools/StrokeTools.h"

#include <QPainter>
#include <QPainterPath>

#include "capture/StrokeGeometry.h"

namespace capture {

void PenTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  // A record with no points draws nothing. A single point gives a path with no segments.
  if (info.points.empty()) return;
  QPainterPath path(QPointF(info.points[0].x, info.points[0].y) - origin);
  for (std::size_t i = 1; i < info.points.size(); ++i)
    path.lineTo(QPointF(info.points[i].x, info.points[i].y) - origin);
  painter.setPen(QPen(qColorOf(info.style.color), info.style.size, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

void WhiteOutTool::paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const {
  for (const Rect& r : whiteOutSquares(info.points, info.style.size))
    painter.fillRect(QRectF(r.x - origin.x(), r.y - origin.y(), r.w, r.h), Qt::white);
}

}  // namespace capture
