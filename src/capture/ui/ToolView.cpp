/*
 * Builds the capture tool bar: twelve 32 × 32 buttons placed from kButtons, each drawing its own
 * glyph and reporting its tag through toolClick_. Only tags 5 to 11 can look pressed. Such a
 * button is pressed when currentTool_ equals its tag minus 5, so tool 0 is the add-text button
 * (tag 5) and tool 6 is the rectangle (tag 11). The buttons ask for their pressed state at paint
 * time and store none of it. setCurrentTool therefore just stores the tool and repaints the bar
 * and its children.
 */
#include "capture/ui/ToolView.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "capture/ToolStyle.h"

namespace capture {

namespace {

// One button's x position, the tag it reports and draws, its object name and its tooltip.
struct ButtonRow {
  int x;
  int tag;
  const char* name;  // the button's object name, for tests and accessibility
  const char* tip;
};

// Listed left to right. The tags count down from 11 at x = 10 to 2 at x = 385, then done (0) at
// 425 and cancel (1) at 465. The x positions step by 40, except for the wider gap between undo at
// 290 and OCR at 345, where the divider is drawn at 330.
constexpr std::array<ButtonRow, 12> kButtons = {{
    {10, 11, "screenshot_rect", "插入矩形"},
    {50, 10, "screenshot_circle", "插入椭圆"},
    {90, 9, "screenshot_arrow", "插入箭头"},
    {130, 8, "screenshot_paint", "插入画笔"},
    {170, 7, "screenshot_coding", "插入马赛克"},
    {210, 6, "screenshot_label", "插入标签"},
    {250, 5, "screenshot_add_text", "插入文字"},
    {290, 4, "screenshot_back", "撤销"},
    {345, 3, "screenshot_tra_text", "图片转文字"},
    {385, 2, "screenshot_save", "保存图片"},
    {425, 0, "screenshot_ok", "完成"},
    {465, 1, "screenshot_cancel", "退出"},
}};

// Each button's glyph, drawn in a 32 × 32 box.
void drawGlyph(QPainter& p, int tag) {
  // Default pen: dark 2 px lines with round ends and joins. Glyphs 7, 0 and 1 replace this pen,
  // and glyph 6 turns it off.
  const QColor ink(0x33, 0x33, 0x33);
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (tag) {
    case 11:
      p.drawRect(QRectF(8, 10, 16, 12));
      break;
    case 10:
      p.drawEllipse(QRectF(7, 9, 18, 14));
      break;
    // The arrow's shaft stops at (22, 10), just under the filled head whose tip is at (23, 9).
    case 9: {
      p.drawLine(QPointF(9, 23), QPointF(22, 10));
      QPainterPath head;
      head.moveTo(23, 9);
      head.lineTo(16, 11);
      head.lineTo(21, 16);
      head.closeSubpath();
      p.fillPath(head, ink);
      break;
    }
    case 8: {
      QPainterPath path(QPointF(8, 21));
      path.cubicTo(12, 8, 16, 26, 24, 11);
      p.drawPath(path);
      break;
    }
    // The mosaic glyph: three overlapping white squares outlined in 1 px.
    case 7:
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 12, 6, 6));
      p.drawRect(QRectF(13, 15, 6, 6));
      p.drawRect(QRectF(18, 11, 6, 6));
      break;
    // The label glyph: a half-transparent dark body with a red dot to its left, like the label
    // tool's look.
    case 6:
      p.setBrush(QColor(0, 0, 0, 128));
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(QRectF(11, 10, 15, 12), 3, 3);
      p.setBrush(Qt::red);
      p.drawEllipse(QRectF(5, 12, 5, 5));
      break;
    case 5: {
      QFont font = p.font();
      font.setPixelSize(18);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("A"));
      break;
    }
    // The undo glyph: a curve ending at (10, 14), with two short strokes there forming an
    // arrowhead.
    case 4: {
      QPainterPath path(QPointF(23, 22));
      path.cubicTo(24, 12, 16, 10, 10, 14);
      p.drawPath(path);
      p.drawLine(QPointF(10, 14), QPointF(13, 9));
      p.drawLine(QPointF(10, 14), QPointF(15, 16));
      break;
    }
    case 3:
      p.drawRect(QRectF(7, 8, 18, 16));
      p.drawLine(QPointF(11, 13), QPointF(21, 13));
      p.drawLine(QPointF(11, 18), QPointF(18, 18));
      break;
    // The save glyph: a downward arrow onto a base line.
    case 2:
      p.drawLine(QPointF(16, 7), QPointF(16, 19));
      p.drawLine(QPointF(11, 14), QPointF(16, 19));
      p.drawLine(QPointF(21, 14), QPointF(16, 19));
      p.drawLine(QPointF(8, 24), QPointF(24, 24));
      break;
    // Done is a blue tick drawn 3 px wide.
    case 0:
      p.setPen(QPen(QColor(0x11, 0x91, 0xFE), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(8, 16), QPointF(14, 22));
      p.drawLine(QPointF(14, 22), QPointF(24, 10));
      break;
    // Cancel is a red cross drawn 3 px wide.
    case 1:
      p.setPen(QPen(QColor(0xE0, 0x40, 0x40), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 10), QPointF(22, 22));
      p.drawLine(QPointF(22, 10), QPointF(10, 22));
      break;
    // Any other tag draws nothing over the button's background.
    default:
      break;
  }
}

class GlyphButton final : public QAbstractButton {
 public:
  // pressed is asked on every paint, so the button holds no copy of the current tool.
  GlyphButton(QWidget* parent, int tag, std::function<bool()> pressed)
      : QAbstractButton(parent), tag_(tag), pressed_(std::move(pressed)) {
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    // With WA_Hover the button gets repainted as the mouse enters and leaves, so the hover shade
    // follows underMouse.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hover: pale blue when pressed, grey when only hovered.
    if (pressed_() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(pressed_() ? QColor(0xC6, 0xDF, 0xFB) : QColor(0xDD, 0xDD, 0xDD));
      p.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
    }
    drawGlyph(p, tag_);
  }

 private:
  int tag_;
  std::function<bool()> pressed_;
};

}  // namespace

ToolView::ToolView(QWidget* parent, std::function<void(int)> toolClick)
    : QWidget(parent), toolClick_(std::move(toolClick)) {
  setFixedSize(kWidth, kHeight);
  setObjectName(QStringLiteral("captureToolBar"));
  for (const ButtonRow& row : kButtons) {
    const int tag = row.tag;
    auto* button = new GlyphButton(
        this, tag, [this, tag] { return tag >= 5 && tag <= 11 && currentTool_ == tag - 5; });
    button->setObjectName(QString::fromLatin1(row.name));
    button->setToolTip(QString::fromUtf8(row.tip));
    button->move(row.x, 2);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, tag] {
      if (toolClick_) toolClick_(tag);
    });
  }
}

void ToolView::setCurrentTool(int tool) {
  // Skips the repaint when the tool is unchanged.
  if (tool == currentTool_) return;
  currentTool_ = tool;
  update();
  // Each button paints itself, so each one is repainted to pick up the new pressed state.
  for (QWidget* child : findChildren<QWidget*>()) child->update();
}

void ToolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
  p.drawRoundedRect(QRectF(rect()), 3, 3);
  // The divider at x = 330, between undo and OCR.
  p.fillRect(QRectF(330, 8, 1, 20), Qt::gray);
}

}  // namespace capture
