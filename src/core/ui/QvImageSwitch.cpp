/*
 * A label that shows a switch image for its on_ state and reports clicks, with its tag, through
 * the action callback. Only setOn changes the state and the image; a click never does.
 */
#include "core/ui/QvImageSwitch.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 22;

// Renders the SVG at the application's pixel ratio. At ratio 2 the pixmap is 80x44 device pixels,
// and tagging it with that ratio makes it lay out as 40x22.
QPixmap switchImage(bool on) {
  // Not square, so drawn here rather than by Artwork::pixmap.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(kWidth, kHeight) * ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(
      QStringLiteral(":/images/%1.svg").arg(on ? "switch_open_icon" : "switch_close_icon"));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace

QvImageSwitch::QvImageSwitch(int tag, QWidget* parent) : QLabel(parent), tag_(tag) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setPixmap(switchImage(false));
}

void QvImageSwitch::setOn(bool on) {
  on_ = on;
  setPixmap(switchImage(on));
}

void QvImageSwitch::mousePressEvent(QMouseEvent* event) {
  // The press is accepted so that the matching release comes to this widget.
  event->accept();
}

void QvImageSwitch::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Reports only a release inside the switch, so a press that is dragged off the switch does
  // nothing.
  if (rect().contains(event->position().toPoint()) && action_) action_(tag_);
}
