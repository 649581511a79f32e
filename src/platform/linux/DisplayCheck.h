#pragma once

// Xlib's Display, without its header (and its macros) here.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's name

namespace platform {

// Checks that the X display named by DISPLAY accepts a connection (always true when another Qt
// platform is chosen): Qt aborts when it cannot reach the display, the program checks first and
// says so. The checking connection stays open until release(), to be called once Qt has its own:
// an X server that resets when its last client leaves would otherwise reset between the check and
// Qt's connection, and refuse Qt.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  bool reachable() const { return reachable_; }
  void release();

 private:
  _XDisplay* display_ = nullptr;
  bool reachable_ = false;
};

}  // namespace platform
