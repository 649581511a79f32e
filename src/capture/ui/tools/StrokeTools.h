#pragma once

#include "capture/ui/tools/AnnotationPainter.h"

namespace capture {

class PenTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
};

// Covers what it is dragged over with white squares, joined along the stroke.
class WhiteOutTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
};

}  // namespace capture
