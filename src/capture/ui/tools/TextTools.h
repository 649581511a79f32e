#pragma once

#include "capture/ui/tools/AnnotationPainter.h"

namespace capture {

// The typed text, where the text box showed it.
class TextTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
};

// A callout: a coloured dot, then white text on a dark rounded body with a pointer to the dot.
class LabelTool final : public AnnotationPainter {
 public:
  void paint(QPainter& painter, const DrawPointInfo& info, QPointF origin) const override;
  // The label's parts inside its box; the label box draws the same preview while typing.
  static void paintFrame(QPainter& painter, const QRectF& box, const QColor& dot);
  static constexpr int kTextLeft = 26;
  static constexpr int kTextTop = 6;
};

}  // namespace capture
