/*
 * Base of the voice windows: a frameless tool window that stays on top, takes no focus, and has a
 * translucent background masked to the shape its subclass reports. Frames arrive with the origin
 * at the bottom left of the primary screen and are turned into Qt's top-down coordinates. Dragging
 * with the left button moves the window.
 */
#include "session/ui/QvFloatingWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>

#include "session/VoiceWindowGeometry.h"

QvFloatingWindow::QvFloatingWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint |
                          Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void QvFloatingWindow::setBottomLeftFrame(const core::Rect& frame) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, the frame is placed against an empty geometry of height 0.
  const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 0, 0);
  const core::Rect topLeft = voicewindow::toTopLeft(frame, geometry.height());
  setGeometry(geometry.x() + qRound(topLeft.origin.x), geometry.y() + qRound(topLeft.origin.y),
              qRound(topLeft.size.width), qRound(topLeft.size.height));
  // The subclass's shape is in window coordinates and follows its widgets' geometry, so the mask
  // is rebuilt after every resize.
  updateShape();
}

double QvFloatingWindow::primaryScreenWidth() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0;
}

void QvFloatingWindow::orderFront() {
  updateShape();
  show();  // without activating: see the window flags and attributes
  raise();
}

void QvFloatingWindow::orderOut() {
  hide();
}

void QvFloatingWindow::updateShape() {
  // Without a compositor the transparent corners would show black: cut them off instead.
  setMask(visibleShape());
}

void QvFloatingWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  // The offset keeps the grabbed point under the pointer. A press at 530,310 on a window at
  // 500,300 gives offset 30,10, so a move to 800,400 puts the window at 770,390.
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void QvFloatingWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - dragOffset_);
  }
}

QRegion roundedRegion(const QRect& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect), radius, radius);
  // The rounded outline is flattened to a polygon because QRegion holds only rectangles and
  // polygons.
  return QRegion(path.toFillPolygon().toPolygon());
}

QRect qtRect(const core::Rect& bottomLeft, double containerHeight) {
  const core::Rect r = voicewindow::toTopLeft(bottomLeft, containerHeight);
  return QRect(qRound(r.origin.x), qRound(r.origin.y), qRound(r.size.width), qRound(r.size.height));
}
