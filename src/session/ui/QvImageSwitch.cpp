/*
 * A 40 × 22 on/off image that reports its tag when clicked. setOn changes the picture and state,
 * while a click changes nothing by itself and only calls the action with the tag.
 */
#include "session/ui/QvImageSwitch.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/ui/Artwork.h"

namespace {

QPixmap switchImage(bool on) {
  // The artwork is 40 × 22; Artwork::pixmap draws squares, so cut the band out of one.
  const QPixmap square = Artwork::pixmap(on ? "switch_open_icon" : "switch_close_icon", 40);
  const qreal ratio = square.devicePixelRatio();
  // The band's y offset is 9 = (40 − 22) / 2, which centres it in the square. Offsets scale by the
  // device pixel ratio, so ratio 2 cuts 80 × 44 pixels starting at y 18.
  QPixmap band = square.copy(
      QRect(QPoint(0, qRound(9 * ratio)), QSize(qRound(40 * ratio), qRound(22 * ratio))));
  band.setDevicePixelRatio(ratio);
  return band;
}

}  // namespace

QvImageSwitch::QvImageSwitch(int tag, QWidget* parent) : QLabel(parent), tag_(tag) {
  setFixedSize(40, 22);
  setCursor(Qt::PointingHandCursor);
  setPixmap(switchImage(false));
}

void QvImageSwitch::setOn(bool on) {
  on_ = on;
  setPixmap(switchImage(on));
}

void QvImageSwitch::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void QvImageSwitch::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (rect().contains(event->position().toPoint()) && action_) action_(tag_);
}
