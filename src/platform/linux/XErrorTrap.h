#pragma once

// Xlib's Display, by the name Xlib gives it, so this header needs no X11 header.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

namespace platform {

// Xlib has one error handler per process, and its default ends the process on any protocol error
// (a window that closed between two requests is ordinary for us) or lost connection. Classes used
// to install handlers of their own, each replacing or chaining to the one before. Now one pair is
// installed, once: a protocol error goes to the newest trap set on its connection and is dropped
// when there is none; the I/O error handler returns, so a connection's exit handler
// (XSetIOErrorExitHandler) decides what a lost server means, and Xlib's default one still ends
// the process for connections that set none.
class XErrorTrap {
 public:
  // Installs the handlers if that has not been done; the trap then collects the errors of
  // requests on `display` until it is destroyed. Traps may live on any thread.
  explicit XErrorTrap(_XDisplay* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // The error code of the first error since the trap was set or last cleared, 0 when none. Errors
  // of requests still in Xlib's buffer arrive only after an XSync.
  int error() const;
  void clear();

  // For connections without a trap: installs the handlers and nothing else.
  static void install();

 private:
  friend struct XErrorTrapAccess;
  _XDisplay* display_;
  int error_ = 0;
};

}  // namespace platform
