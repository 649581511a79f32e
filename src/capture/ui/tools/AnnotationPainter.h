#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <memory>

#include "capture/DrawPointInfo.h"

class QPainter;

namespace capture {

// How one tool draws its annotations. One class per tool; the geometry that can be wrong in
// interesting ways (arrow head, white-out coverage) is plain C++ in capture/StrokeGeometry.
class AnnotationPainter {
 public:
  virtual ~AnnotationPainter() = default;
  // Draws the record on a picture whose top-left corner is at `origin` on the desktop.
  virtual void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const = 0;
};

// The painter of a tool number; the rectangle's for an unknown one.
const AnnotationPainter& painterFor(int drawType);

// Shared by the tools and the boxes that preview them.
QColor qColorOf(NamedColor color);
QFont annotationFont(double size);

}  // namespace capture
