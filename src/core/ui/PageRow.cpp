/*
 * Factory functions that build widgets with colours looked up by name in Artwork. Each widget is
 * parented to the given widget, so Qt deletes it along with that parent. Nothing is cached: every
 * call creates a new widget and reads the colours at that moment.
 */
#include "core/ui/PageRow.h"

#include "core/ui/Artwork.h"

namespace pagerow {

namespace {

constexpr int kFieldHeight = 28;
constexpr int kArrowSize = 14;

}  // namespace

QLabel* label(const QString& text, const char* colour, QWidget* parent, bool strong) {
  auto* l = new QLabel(text, parent);
  QPalette palette = l->palette();
  // QLabel draws its text in the palette's WindowText role. A strong label raises the weight only
  // to DemiBold, not to full bold.
  palette.setColor(QPalette::WindowText, Artwork::color(colour));
  l->setPalette(palette);
  if (strong) {
    QFont font = l->font();
    font.setWeight(QFont::DemiBold);
    l->setFont(font);
  }
  return l;
}

QLabel* heading(const QString& text, QWidget* parent) {
  QLabel* title = label(text, "title_text_color", parent);
  title->setObjectName("pageHeading");
  QFont font = title->font();
  // The size is scaled from the label's current font: a 10-point font becomes 15 points, and is
  // then made bold.
  font.setPointSizeF(font.pointSizeF() * 1.5);
  font.setBold(true);
  title->setFont(font);
  return title;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  // The frame itself is the line: it is one pixel high with a stylesheet background in the line
  // colour, read once when the frame is created.
  line->setStyleSheet(QStringLiteral("background: %1;").arg(Artwork::color("line_color").name()));
  return line;
}

QPushButton* dropDownField(const char* name, int width, QWidget* parent, bool greyWhenDisabled) {
  auto* field = new QPushButton(parent);
  field->setObjectName(name);
  // Callers set the button's text to the chosen value and open their list when it is clicked.
  field->setFixedSize(width, kFieldHeight);
  field->setCursor(Qt::PointingHandCursor);
  QString style =
      QStringLiteral(
          "QPushButton { text-align: left; padding-left: 10px;"
          " border: 1px solid %1; border-radius: 6px;"
          " background: %2; color: %3; }"
          "QPushButton:hover { border-color: %4; }")
          .arg(Artwork::color("line_color").name(), Artwork::color("page_color").name(),
               Artwork::color("text_color").name(), Artwork::color("accent_color").name());
  // The disabled rule is appended after the base rules, so it overrides their background and text
  // colour while the field is disabled.
  if (greyWhenDisabled) {
    style +=
        QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
            .arg(Artwork::color("wave_view_bg").name(), Artwork::color("sub_text_color").name());
  }
  field->setStyleSheet(style);
  auto* arrow = new QLabel(field);
  arrow->setPixmap(Artwork::pixmap("dropdown_arrow_icon", kArrowSize));
  // The arrow sits 24 points in from the right edge. It is 7 points down, which centres a 14-point
  // arrow in the 28-point field: (28 - 14) / 2 = 7.
  arrow->setGeometry(width - 24, 7, kArrowSize, kArrowSize);
  // Mouse events pass through the arrow, so a click on it still reaches the button.
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  return field;
}

QToolButton* iconButton(const char* name, const char* image, const QString& tip, int size,
                        QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFixedSize(size, size);
  button->setIcon(Artwork::icon(image));
  // The icon is drawn at 18 points whatever the button's size. Auto-raise shows the button's frame
  // only on hover.
  button->setIconSize(QSize(18, 18));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace pagerow
