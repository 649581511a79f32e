#pragma once

#include <QPointF>

class QApplication;
class QWidget;

namespace testsupport {

// The process's QApplication for widget tests, created on first use on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise (tests under Xvfb set it to xcb).
QApplication& qtApp();

// A left click (press and release) on the widget, at its centre unless a point is given.
void click(QWidget* widget, QPointF at = {-1, -1});

}  // namespace testsupport
