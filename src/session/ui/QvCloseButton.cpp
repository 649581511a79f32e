/*
 * Makes a square image label act as a button. The press is accepted so it does not reach the
 * window underneath, which would start a drag, and the release then runs the stored action.
 */
#include "session/ui/QvCloseButton.h"

#include <QMouseEvent>

#include "core/ui/Artwork.h"

QvCloseButton::QvCloseButton(const QString& image, int size, QWidget* parent) : QLabel(parent) {
  setObjectName("closeButton");
  setPixmap(Artwork::pixmap(image, size));
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
}

void QvCloseButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void QvCloseButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Released outside the button: no click, as with any button.
  if (rect().contains(event->position().toPoint()) && action_) action_();
}
