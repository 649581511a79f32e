/*
 * Maps a draw type number to one of seven stateless painters kept as function-local statics, so
 * every call for a type returns the same object. Also holds the colour and font helpers that the
 * tools and their preview boxes share.
 */
#include "capture/ui/tools/AnnotationPainter.h"

#include "capture/ui/tools/ShapeTools.h"
#include "capture/ui/tools/StrokeTools.h"
#include "capture/ui/tools/TextTools.h"

namespace capture {

const AnnotationPainter& painterFor(int drawType) {
  static const TextTool text;
  static const LabelTool label;
  static const WhiteOutTool whiteOut;
  static const PenTool pen;
  static const ArrowTool arrow;
  static const EllipseTool ellipse;
  static const RectangleTool rectangle;
  // kMosaic maps to the white-out painter, and any unmatched number falls through to the
  // rectangle.
  switch (drawType) {
    case kText:
      return text;
    case kLabel:
      return label;
    case kMosaic:
      return whiteOut;
    case kPen:
      return pen;
    case kArrow:
      return arrow;
    case kEllipse:
      return ellipse;
    default:
      return rectangle;
  }
}

QColor qColorOf(NamedColor color) {
  return QColor::fromRgb(rgbOf(color));
}

QFont annotationFont(double size) {
  QFont font(QStringLiteral("Arial"));
  // The size is truncated to whole pixels; for example, 15.7 becomes 15.
  font.setPixelSize(static_cast<int>(size));
  return font;
}

}  // namespace capture
