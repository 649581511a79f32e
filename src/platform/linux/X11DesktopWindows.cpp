/*
 * Lists the visible desktop windows, top-most first, with their rectangles on the root and their
 * titles, and reads the pointer position, over an Xlib display opened on first use. stacking
 * prefers the window manager's client stacking list. From it, desktop-type windows, hidden windows
 * and windows on other workspaces are filtered out, and each rectangle is widened by its frame
 * extents. Without that list it falls back to the root's direct children. XSync runs while the
 * error trap is in scope, so errors for every request made so far arrive before the trap ends.
 */
#include "platform/linux/X11DesktopWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/XErrorTrap.h"

namespace platform {

namespace {

// A window property of 32-bit items (Xlib hands them out as longs); empty when absent.
std::vector<unsigned long> longs(Display* d, Window w, const char* name, Atom type) {
  // With only_if_exists set, an atom nobody has interned comes back None, so the property cannot
  // be present and none is created.
  const Atom atom = XInternAtom(d, name, True);
  if (atom == None) return {};
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 4096 items from offset 0 without deleting the property. Any longer property is
  // cut off.
  if (XGetWindowProperty(d, w, atom, 0, 4096, False, type, &actualType, &format, &count, &after,
                         &data) != Success ||
      !data) {
    return {};
  }
  std::vector<unsigned long> out;
  // Data in another format is still freed but yields an empty list.
  if (format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  XFree(data);
  return out;
}

// An atom that was never interned cannot be in the list, so it is treated as absent.
bool hasAtom(const std::vector<unsigned long>& list, Display* d, const char* name) {
  const Atom atom = XInternAtom(d, name, True);
  return atom != None && std::find(list.begin(), list.end(), atom) != list.end();
}

std::string nameOf(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

// The window's rectangle on the root, or none when it is not mapped.
std::optional<ScreenRect> rootRect(Display* d, Window w) {
  XWindowAttributes attrs;
  // Only IsViewable passes, so unmapped windows and windows with an unmapped ancestor are skipped.
  if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translating the window's own origin to the root gives its position on the screen. Width and
  // height come from the attributes and leave out the border.
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return ScreenRect{x, y, attrs.width, attrs.height};
}

}  // namespace

X11DesktopWindows::X11DesktopWindows(std::string display) : displayName_(std::move(display)) {}

X11DesktopWindows::~X11DesktopWindows() {
  if (display_) XCloseDisplay(display_);
}

bool X11DesktopWindows::open() {
  // An empty name passes null, which makes Xlib use the DISPLAY environment variable. The
  // connection is kept and reused by later calls.
  if (!display_) display_ = XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
  return display_ != nullptr;
}

std::vector<DesktopWindow> X11DesktopWindows::stacking() {
  if (!open()) return {};
  // A bad window id between listing and asking is ordinary (the window just closed).
  const XErrorTrap trap(display_);
  const Window root = DefaultRootWindow(display_);
  const std::vector<unsigned long> list =
      longs(display_, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  // An empty list means no window manager publishes the stacking list (or it lists no clients), so
  // the root's children are walked instead.
  std::vector<DesktopWindow> out = list.empty() ? unmanaged() : managed(list);
  XSync(display_, False);
  return out;
}

std::vector<DesktopWindow> X11DesktopWindows::managed(const std::vector<unsigned long>& bottomUp) {
  const Window root = DefaultRootWindow(display_);
  const std::vector<unsigned long> current =
      longs(display_, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  std::vector<DesktopWindow> out;
  // The list runs bottom to top; walking it in reverse puts the top-most window first.
  for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) {
    const Window w = *it;
    const auto types = longs(display_, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (hasAtom(types, display_, "_NET_WM_WINDOW_TYPE_DESKTOP")) continue;
    if (hasAtom(longs(display_, w, "_NET_WM_STATE", XA_ATOM), display_, "_NET_WM_STATE_HIDDEN"))
      continue;
    const auto desktop = longs(display_, w, "_NET_WM_DESKTOP", XA_CARDINAL);
    // Skipped only when both the window's desktop and the current desktop are known, they differ,
    // and the window's value is not 0xFFFFFFFF. For example, a window on desktop 1 while desktop 0
    // is current is dropped.
    if (!desktop.empty() && !current.empty() && desktop[0] != 0xFFFFFFFFul &&
        desktop[0] != current[0]) {
      continue;
    }
    std::optional<ScreenRect> rect = rootRect(display_, w);
    if (!rect) continue;
    // left, right, top, bottom: the decorations the window manager draws around the client.
    const auto extents = longs(display_, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // Example: a client at (100,50) sized 800x600 with extents 2,2,30,2 becomes (98,20) sized
    // 804x632.
    if (extents.size() == 4) {
      rect->x -= static_cast<int>(extents[0]);
      rect->y -= static_cast<int>(extents[2]);
      rect->width += static_cast<int>(extents[0] + extents[1]);
      rect->height += static_cast<int>(extents[2] + extents[3]);
    }
    out.push_back({w, *rect, nameOf(display_, w)});
  }
  return out;
}

std::vector<DesktopWindow> X11DesktopWindows::unmanaged() {
  const Window root = DefaultRootWindow(display_);
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, root, &rootReturn, &parent, &children, &count)) return {};
  std::vector<DesktopWindow> out;
  // The post-decrement test visits count-1 down to 0 and does nothing when count is 0.
  for (unsigned i = count; i-- > 0;) {  // the list is bottom first
    XWindowAttributes attrs;
    // InputOnly windows have nothing to see, so only InputOutput windows are kept.
    if (!XGetWindowAttributes(display_, children[i], &attrs) || attrs.c_class != InputOutput)
      continue;
    if (std::optional<ScreenRect> rect = rootRect(display_, children[i]))
      out.push_back({children[i], *rect, nameOf(display_, children[i])});
  }
  // The child array belongs to Xlib and is freed only after the loop has finished with it.
  if (children) XFree(children);
  return out;
}

std::optional<std::pair<int, int>> X11DesktopWindows::pointer() {
  if (!open()) return std::nullopt;
  Window rootReturn = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int winX = 0;
  int winY = 0;
  unsigned mask = 0;
  // XQueryPointer returns False when the pointer is on another screen than this root, which gives
  // no position.
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &rootReturn, &child, &rootX, &rootY,
                     &winX, &winY, &mask)) {
    return std::nullopt;
  }
  // Root coordinates are returned; the child window and the button mask are ignored.
  return std::make_pair(rootX, rootY);
}

}  // namespace platform
