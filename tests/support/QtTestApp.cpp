#include "QtTestApp.h"

#include <QApplication>
#include <cstdlib>

namespace testsupport {

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "tessaly-test";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: Qt's own globals are torn down before function statics at exit.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

}  // namespace testsupport
