/*
 * Declares the rectangle, ellipse and arrow painters. Each is a stateless AnnotationPainter whose
 * paint draws one record, placed on the picture by origin.
 */
#pragma once

#include "capture/ui/tools/AnnotationPainter.h"

namespace capture {

class RectangleTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
};

class EllipseTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
};

class ArrowTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
};

}  // namespace capture
