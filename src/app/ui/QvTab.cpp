/*
 * Draws a left-menu tab and reports clicks. The selection and hover flags choose the rounded
 * background, the text weight and the colour, and each change of either calls update() to repaint.
 */
#include "app/ui/QvTab.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/ui/Artwork.h"

QvTab::QvTab(const QString& image, const QString& title, bool selected, QWidget* parent)
    : QWidget(parent), image_(image), title_(title), selected_(selected) {
  setObjectName("tab_" + title);
  setCursor(Qt::PointingHandCursor);
  // The fixed 68 x 52 hint is what the drawing assumes: the 22 px icon is placed at x = (68 - 22)
  // / 2 = 23, y = 6, and the title fills the strip from y 30 to 48.
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_Hover);
}

void QvTab::setCheck(bool selected) {
  // Setting the same state again skips the repaint.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void QvTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (selected_ || hovered_) {
    QPainterPath background;
    // Inset 4 px at the sides and 2 px at top and bottom, so the highlight leaves a margin inside
    // the tab.
    background.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    painter.fillPath(background, selected_ ? Artwork::color("tab_selected_color")
                                           : Artwork::color("line_color"));
  }
  painter.drawPixmap((width() - 22) / 2, 6, Artwork::pixmap(image_, 22));
  QFont font = painter.font();
  font.setPointSizeF(9);
  font.setBold(selected_);
  painter.setFont(font);
  painter.setPen(selected_ ? Artwork::color("accent_color") : Artwork::color("text_color"));
  painter.drawText(QRect(0, 30, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, title_);
}

void QvTab::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the tab counts; one dragged outside is ignored, and with no delegate
  // nothing happens.
  if (rect().contains(event->position().toPoint()) && delegate_) delegate_->tabClicked(title_);
}

void QvTab::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void QvTab::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}
