/*
 * Shows the current tool's size and colour choices as nine 20 × 20 checkable buttons at fixed x
 * positions on a grey rounded panel. setView sets the panel width for the tool and shows the six
 * colour buttons only when colorKeyOf has a key for it. It also checks the chosen size and colour
 * and passes the tool to every button, so the size buttons can draw words or dots. A click reports
 * the button's index, 0 to 8, through settingChange_.
 */
#include "capture/ui/ToolSettingView.h"

#include <QAbstractButton>
#include <QPainter>

#include "capture/ui/tools/AnnotationPainter.h"

namespace capture {

namespace {

// One choice: a word, a dot of a size, or a colour swatch; checked shows a blue ring.
class PaintCheckView final : public QAbstractButton {
 public:
  // The tag is the choice index: 0–2 are sizes and 3–8 are colours.
  PaintCheckView(QWidget* parent, int tag) : QAbstractButton(parent), tag_(tag) {
    setFixedSize(20, 20);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
  }
  void setTool(int tool) {
    tool_ = tool;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isChecked()) {
      p.setPen(QPen(QColor(0x11, 0x91, 0xFE), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(1, 1, 18, 18), 3, 3);
    }
    // Tag 3 draws NamedColor 0 and tag 8 draws NamedColor 5, each as an 11 px swatch with a grey
    // border.
    if (tag_ >= 3) {
      p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
      p.setBrush(qColorOf(static_cast<NamedColor>(tag_ - 3)));
      p.drawRect(QRectF(4.5, 4.5, 11, 11));
    } else if (isTextTool(tool_)) {
      // For a text tool, size tags 0, 1 and 2 pick the word at that index.
      static const char* const kWords[] = {"小", "中", "大"};
      p.setPen(QColor(0x33, 0x33, 0x33));
      p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString::fromUtf8(kWords[tag_]));
    } else {
      // For other tools, the dot grows with the size: 4, 8 and 12 px across for tags 0, 1 and 2,
      // centred at (10, 10).
      const double d = 4 + 4 * tag_;
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x33, 0x33, 0x33));
      p.drawEllipse(QRectF(10 - d / 2, 10 - d / 2, d, d));
    }
  }

 private:
  int tag_;
  // Stays -1 until setView passes the tool in.
  int tool_ = -1;
};

// The size buttons sit at 4, 28 and 52. The colours start at 88, after the gap where paintEvent
// draws the divider at x = 78.
constexpr std::array<int, 9> kChoiceX = {4, 28, 52, 88, 112, 136, 160, 184, 208};

}  // namespace

ToolSettingView::ToolSettingView(QWidget* parent, std::function<void(int)> settingChange)
    : QWidget(parent), settingChange_(std::move(settingChange)) {
  setObjectName(QStringLiteral("captureToolSettings"));
  for (int i = 0; i < 9; ++i) {
    auto* button = new PaintCheckView(this, i);
    button->setObjectName(QStringLiteral("choice%1").arg(i));
    button->move(kChoiceX[static_cast<std::size_t>(i)], 5);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, i] {
      if (settingChange_) settingChange_(i);
    });
    buttons_[static_cast<std::size_t>(i)] = button;
  }
}

void ToolSettingView::setView(int tool, const PanelChecks& checks) {
  tool_ = tool;
  const bool colours = colorKeyOf(tool).has_value();
  // The width comes from panelPlacementOf for the tool; the height is always 30.
  setFixedSize(panelPlacementOf(tool).width, 30);
  for (int i = 0; i < 9; ++i) {
    auto* button = static_cast<PaintCheckView*>(buttons_[static_cast<std::size_t>(i)]);
    button->setVisible(i < 3 || colours);
    // A size button is checked when checks.size equals its index. A colour button is checked when
    // checks.color equals its index, so checks.color holds the choice index 3–8, for example 3 for
    // the first swatch.
    button->setChecked(i < 3 ? checks.size == i : checks.color == i);
    button->setTool(tool);
  }
  update();
}

void ToolSettingView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
  p.drawRoundedRect(QRectF(rect()), 3, 3);
  // Draws the divider between sizes and colours only for tools that have colours.
  if (colorKeyOf(tool_)) p.fillRect(QRectF(78, 5, 1, 20), Qt::gray);
}

}  // namespace capture
