/*
 * Gives widget tests one lazily created QApplication, and clicks widgets by sending synthetic
 * mouse events straight to them.
 */
#include "QtTestApp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

namespace testsupport {

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "tessaly-test";
  static char* argv[] = {name, nullptr};
  // Set before the QApplication below is built; an existing value, such as xcb under Xvfb, is
  // kept.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: Qt's own globals are torn down before function statics at exit.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

void click(QWidget* widget, QPointF at) {
  // Any negative x counts as no point given, so the default {-1, -1} becomes the centre, for
  // example (50, 20) on a 100 by 40 widget.
  if (at.x() < 0) at = QPointF(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

}  // namespace testsupport
