#pragma once

class QApplication;

namespace testsupport {

// The process's QApplication for widget tests, created on first use on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise (tests under Xvfb set it to xcb).
QApplication& qtApp();

}  // namespace testsupport
