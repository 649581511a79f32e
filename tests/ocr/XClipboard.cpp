/*
 * Reads the CLIPBOARD text the way a pasting client would. It opens its own display connection and
 * a 1×1 window that is never mapped, and asks the selection owner to convert CLIPBOARD to
 * UTF8_STRING into a private property on that window. It then waits up to the limit for
 * SelectionNotify, and reads and deletes that property.
 */
#include "XClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace ocrtest {

std::optional<std::string> readClipboard(const std::string& display,
                                         std::chrono::milliseconds limit) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return std::nullopt;
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
  const Atom property = XInternAtom(x, "TESSALY_TEST_PASTE", False);
  XConvertSelection(x, clipboard, utf8, property, window, CurrentTime);
  XFlush(x);
  std::optional<std::string> text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool done = false;
  // Waits in 50 ms polls on the connection's socket, so the deadline is still checked when no
  // event arrives.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    if (XPending(x) == 0) {
      pollfd fd{ConnectionNumber(x), POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(x, &event);
    if (event.type != SelectionNotify) continue;
    done = true;
    // A None property means the owner refused the conversion or nobody owns the selection, so the
    // result stays empty.
    if (event.xselection.property == None) break;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for at most 1 << 20 32-bit units and deletes the property after reading, because the
    // delete argument is True.
    if (XGetWindowProperty(x, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      text = std::string(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
  }
  XDestroyWindow(x, window);
  XCloseDisplay(x);
  return text;
}

}  // namespace ocrtest
