/*
 * Runs a window manager on a display and lets tests inspect and act on the windows there. The
 * constructor opens an Xlib connection, starts openbox with a small environment, and waits until
 * it both advertises itself on the root and takes in a freshly mapped probe window; only then is
 * the session ready. Queries of focus, active window, client lists, stacking and unmanaged overlay
 * windows sync first and mostly read root properties kept by the window manager; clicks go through
 * the XTEST extension. FocusRecorder uses a second connection and logs, on its own thread, each
 * time one window loses focus or stops being active.
 */
#include "DesktopSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include "platform/linux/XErrorTrap.h"

extern char** environ;

namespace testsupport {

namespace {

// A window property holding one window id (or the first of a list); 0 when absent.
unsigned long windowProperty(Display* display, Window window, const char* name, long index = 0) {
  // Reads one 32-bit item at index; Xlib returns format-32 data as an array of long, hence the
  // unsigned long read. A wrong type, missing property or count other than one gives 0.
  const Atom property = XInternAtom(display, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (XGetWindowProperty(display, window, property, index, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    value = reinterpret_cast<unsigned long*>(data)[0];
  }
  if (data) XFree(data);
  return value;
}

std::string hex(unsigned long window) {
  char text[32];
  // Formats ids in hexadecimal, as X tools show them: 4194305 becomes 0x400001.
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

std::string fetchName(Display* display, unsigned long window) {
  char* name = nullptr;
  std::string out;
  // Skips 0 and 1, which are None and PointerRoot when they come from XGetInputFocus; an unnamed
  // or vanished window yields an empty string.
  if (window > 1 && XFetchName(display, window, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

const char* modeName(int mode) {
  switch (mode) {
    case NotifyNormal:
      return "normal";
    case NotifyWhileGrabbed:
      return "while grabbed";
    case NotifyGrab:
      return "grab";
    default:
      // Any mode not matched above is reported as ungrab.
      return "ungrab";
  }
}

}  // namespace

DesktopSession::DesktopSession() {
  // Must precede every other Xlib call of the process for Xlib's locking to be set up.
  XInitThreads();  // the focus recorder reads its own connection on a thread of its own
  // Windows of the programs under test come and go while the test looks at them: a request about a
  // window that is gone must not end the test program (Xlib's default handler exits).
  platform::XErrorTrap::install();
  if (!x_.running()) return;
  display_ = XOpenDisplay(x_.display().c_str());
  // If the connection cannot be opened, display_ stays null and no window manager is started.
  if (!display_) return;
  std::string displayVar = "DISPLAY=" + x_.display();
  std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string home = std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
  // openbox gets only DISPLAY, PATH and HOME; HOME falls back to /tmp when unset.
  char* envp[] = {displayVar.data(), path.data(), home.data(), nullptr};
  std::string program = "openbox", flag = "--sm-disable";
  char* argv[] = {program.data(), flag.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its output goes to /dev/null so it does not mix with the test's.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks openbox up on PATH; wm_ is set only when it starts.
  if (::posix_spawnp(&pid, "openbox", &actions, nullptr, argv, envp) == 0) wm_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  if (wm_ <= 0) return;
  // openbox names its check window on the root once it manages the screen.
  wmReady_ = waitUntil([this] {
    return windowProperty(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK") != 0;
  });
  // It names that window before its start-up is over; a window mapped in between may never get
  // the focus. Once it lists a window of ours as a client, it is past that.
  if (wmReady_) wmReady_ = probeManaged();
}

bool DesktopSession::probeManaged() {
  // A window mapped during openbox's start-up is not taken in: try again with a new one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try maps a 10 by 10 window and gives the manager one second to list it; one not taken
    // in is destroyed and a new one tried, for up to 20 seconds in all.
    const Window probe =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display_, probe);
    const auto listed = [this, probe] {
      const std::vector<unsigned long> all = clients("_NET_CLIENT_LIST");
      return std::find(all.begin(), all.end(), probe) != all.end();
    };
    const bool managed = waitUntil(listed, std::chrono::seconds(1));
    XDestroyWindow(display_, probe);
    // After destroying the probe, waits until it leaves the client list, so it cannot appear in a
    // test's later queries.
    if (managed) return waitUntil([&] { return !listed(); });
  }
  return false;
}

DesktopSession::~DesktopSession() {
  if (display_) XCloseDisplay(display_);
  // SIGTERM, then a blocking wait, so the window manager is reaped with the session.
  if (wm_ > 0) {
    ::kill(wm_, SIGTERM);
    int status = 0;
    ::waitpid(wm_, &status, 0);
  }
}

unsigned long DesktopSession::inputFocus() {
  Window focus = 0;
  int revert = 0;
  // Flushes earlier requests on this connection, such as a click, and waits for them to be handled
  // before the focus is read.
  XSync(display_, False);
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

unsigned long DesktopSession::activeWindow() {
  XSync(display_, False);
  return windowProperty(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
}

std::vector<unsigned long> DesktopSession::clients(const char* listName) {
  XSync(display_, False);
  const Atom list = XInternAtom(display_, listName, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> windows;
  // At most 1024 ids are read, from the start of the list.
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), list, 0, 1024, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* ids = reinterpret_cast<unsigned long*>(data);
    windows.assign(ids, ids + count);
  }
  if (data) XFree(data);
  return windows;
}

unsigned long DesktopSession::findClient(const std::string& name, int width) {
  // Returns the first listed client whose name matches and, unless width is 0, whose width matches
  // exactly; 0 when none does.
  for (unsigned long window : clients("_NET_CLIENT_LIST")) {
    XWindowAttributes attributes{};
    if (fetchName(display_, window) != name) continue;
    // Skips windows that vanished between listing and this query.
    if (!XGetWindowAttributes(display_, window, &attributes)) continue;
    if (width == 0 || attributes.width == width) return window;
  }
  return 0;
}

bool DesktopSession::overlayShows(const std::string& name) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  bool shows = false;
  XSync(display_, False);
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    return false;
  }
  // Only direct children of the root are checked: an override-redirect window is placed without
  // the window manager, and must be viewable and carry the given name; the loop stops at the first
  // match.
  for (unsigned i = 0; i < count && !shows; ++i) {
    XWindowAttributes attributes{};
    shows = XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.override_redirect && attributes.map_state == IsViewable &&
            fetchName(display_, children[i]) == name;
  }
  if (children) XFree(children);
  return shows;
}

bool DesktopSession::stackedAbove(unsigned long upper, unsigned long lower) {
  // The list runs bottom to top, so a later position is higher: in [a, b, c], stackedAbove(c, a)
  // is true and stackedAbove(a, c) false; either window missing gives false.
  const std::vector<unsigned long> order = clients("_NET_CLIENT_LIST_STACKING");  // bottom first
  const auto at = [&](unsigned long w) { return std::find(order.begin(), order.end(), w); };
  return at(upper) != order.end() && at(lower) != order.end() && at(upper) > at(lower);
}

std::string DesktopSession::nameOf(unsigned long window) {
  return fetchName(display_, window);
}

bool DesktopSession::viewable(unsigned long window) {
  XWindowAttributes attributes{};
  XSync(display_, False);
  // Also false for a window that no longer exists.
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

void DesktopSession::click(unsigned long window) {
  XWindowAttributes attributes{};
  Window child = 0;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(display_, window, &attributes)) return;
  // Clicks the window's centre in root coordinates: a 200 by 100 window whose origin sits at root
  // (50, 40) is clicked at (150, 90).
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  // Button 1 is pressed and released with no delay between.
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void DesktopSession::closeWindow(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window, asking it to
  // close as a window manager would.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

bool DesktopSession::waitUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is checked before the deadline, so one already true returns true even with a
  // zero limit; otherwise it is polled every 20 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

FocusRecorder::FocusRecorder(const std::string& display, unsigned long window) : window_(window) {
  platform::XErrorTrap::install();
  // Events are read on a connection of the recorder's own, so the session's connection is never
  // used from its thread.
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return;
  // FocusChange on the window yields its FocusOut events; PropertyChange on the root reports each
  // change of _NET_ACTIVE_WINDOW.
  XSelectInput(connection, window, FocusChangeMask);
  XSelectInput(connection, DefaultRootWindow(connection), PropertyChangeMask);
  // The selections are in force before the constructor returns, so changes made right after it are
  // caught.
  XSync(connection, False);
  // Stays unset when no connection could be opened; no thread runs then.
  watching_ = true;
  thread_ = std::thread([this, connection] { run(connection); });
}

FocusRecorder::~FocusRecorder() {
  stop();
}

void FocusRecorder::stop() {
  stop_ = true;
  // stop_ is noticed within one 20 ms poll; joinable() keeps a second call, as from the destructor
  // after stop(), from joining again.
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> FocusRecorder::losses() const {
  std::lock_guard lock(mutex_);
  return losses_;
}

void FocusRecorder::record(const std::string& line) {
  std::lock_guard lock(mutex_);
  losses_.push_back(line);
}

void FocusRecorder::run(Display* display) {
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  pollfd readable{ConnectionNumber(display), POLLIN, 0};
  for (bool last = false;;) {
    // A round trip before the last pass: every event the server made until now is then read.
    if (stop_ && !last) {
      last = true;
      XSync(display, False);
    }
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == FocusOut && event.xfocus.window == window_ &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        record(std::string("focus out (") + modeName(event.xfocus.mode) + "), now at " +
               hex(focus) + " \"" + fetchName(display, focus) + "\"");
      } else if (event.type == PropertyNotify && event.xproperty.atom == active) {
        const unsigned long now =
            windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
        // A change that leaves this window active is not logged.
        if (now != window_) {
          record("active window " + hex(now) + " \"" + fetchName(display, now) + "\"");
        }
      }
    }
    if (last) break;
    // Once stop is seen, skips the wait so the last pass runs at once.
    if (stop_) continue;
    ::poll(&readable, 1, 20);
  }
  // The connection is closed on the thread that used it.
  XCloseDisplay(display);
}

}  // namespace testsupport
