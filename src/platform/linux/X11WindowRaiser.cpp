#include "platform/linux/X11WindowRaiser.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

#include "platform/linux/XErrorTrap.h"

namespace platform {
namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<Window> clientList(Display* display) {
  const Atom property = XInternAtom(display, "_NET_CLIENT_LIST", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW,
                         &type, &format, &count, &remaining, &data) != Success ||
      !data) {
    return {};
  }
  std::vector<Window> windows;
  if (type == XA_WINDOW && format == 32) {
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    windows.assign(ids, ids + count);
  }
  XFree(data);
  return windows;
}

bool hasClass(Display* display, Window window, const std::vector<std::string>& wanted) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  const std::string name = hint.res_name ? lowerAscii(hint.res_name) : "";
  const std::string cls = hint.res_class ? lowerAscii(hint.res_class) : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return std::any_of(wanted.begin(), wanted.end(),
                     [&](const std::string& w) { return !w.empty() && (w == name || w == cls); });
}

}  // namespace

bool X11WindowRaiser::raise(const std::vector<std::string>& classNames) {
  std::vector<std::string> wanted(classNames.size());
  std::transform(classNames.begin(), classNames.end(), wanted.begin(), lowerAscii);
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return false;
  // A window can close between listing it and reading its class; Xlib's default handler would
  // end the process for that BadWindow.
  const XErrorTrap trap(display.get());
  for (Window window : clientList(display.get())) {
    if (!hasClass(display.get(), window, wanted)) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 2 (a pager): the user asked for it, so the window manager should not refuse.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display.get());
    return true;
  }
  return false;
}

}  // namespace platform
