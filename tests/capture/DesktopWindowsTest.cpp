// The X server's window list as the capture's hover sees it, with and without a window manager.
#include <gtest/gtest.h>

#include "DesktopSession.h"
#include "XvfbServer.h"
#include "platform/ScreenGrabber.h"
#include "platform/linux/X11DesktopWindows.h"

// Xlib last: its macros clash with the C++ headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::DesktopSession;

// Creates a top-level window on the root with user-given position and size hints. It then names
// and maps the window, and syncs so the server has it before any list is read.
Window openWindow(Display* d, const char* name, int x, int y, int w, int h) {
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                            static_cast<unsigned>(h), 0, 0, 0xFF0000);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = w;
  hints.height = h;
  XSetWMNormalHints(d, window, &hints);
  XStoreName(d, window, name);
  XMapWindow(d, window);
  XSync(d, False);
  return window;
}

std::vector<std::string> names(const std::vector<platform::DesktopWindow>& windows) {
  std::vector<std::string> out;
  for (const auto& w : windows) out.push_back(w.name);
  return out;
}

TEST(DesktopWindows, WithoutAWindowManagerTheMappedTopLevelsFrontFirst) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  Display* d = XOpenDisplay(x.display().c_str());
  ASSERT_NE(d, nullptr);
  openWindow(d, "back", 10, 10, 100, 100);
  openWindow(d, "front", 50, 50, 100, 80);
  const Window hidden = openWindow(d, "hidden", 60, 60, 30, 30);
  // This window was mapped and then unmapped, so the list must leave out unmapped windows.
  XUnmapWindow(d, hidden);
  XSync(d, False);
  platform::X11DesktopWindows windows(x.display());
  const auto list = windows.stacking();
  // With no window manager, stacking follows creation, so the window opened last comes first.
  EXPECT_EQ(names(list), (std::vector<std::string>{"front", "back"}));
  ASSERT_FALSE(list.empty());
  // Without decorations the frame is exactly the requested geometry.
  EXPECT_EQ(list[0].frame, (platform::ScreenRect{50, 50, 100, 80}));
  // The pointer is moved on the root window, so pointer() must report root coordinates.
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 321, 123);
  XSync(d, False);
  EXPECT_EQ(windows.pointer(), std::make_pair(321, 123));
  XCloseDisplay(d);
}

TEST(DesktopWindows, UnderOpenboxFramesIncludeTheDecorationsAndMinimisedWindowsAreLeftOut) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  Display* d = XOpenDisplay(desktop.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window lower = openWindow(d, "lower", 100, 100, 200, 150);
  const Window upper = openWindow(d, "upper", 150, 150, 200, 150);
  const Window gone = openWindow(d, "gone", 400, 100, 100, 100);
  platform::X11DesktopWindows windows(desktop.display());
  // The window manager maps windows on its own time, so the test waits rather than reading the
  // list at once.
  ASSERT_TRUE(DesktopSession::waitUntil([&] { return windows.stacking().size() == 3; }));
  XIconifyWindow(d, gone, DefaultScreen(d));
  // Iconifying one window and raising the first flips the order and drops the minimised one.
  XRaiseWindow(d, lower);
  XSync(d, False);
  ASSERT_TRUE(DesktopSession::waitUntil([&] {
    return names(windows.stacking()) == std::vector<std::string>{"lower", "upper"};
  })) << ::testing::PrintToString(names(windows.stacking()));
  // The frame holds the client area with the title bar above it.
  XWindowAttributes attrs;
  XGetWindowAttributes(d, upper, &attrs);
  int x = 0;
  int y = 0;
  Window child = 0;
  // This translates the client area's origin to root coordinates for comparison with the frame.
  XTranslateCoordinates(d, upper, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  // Index 1 is "upper" now that "lower" has been raised.
  const platform::ScreenRect frame = windows.stacking()[1].frame;
  EXPECT_LE(frame.x, x);
  EXPECT_LT(frame.y, y);  // the title bar
  EXPECT_GE(frame.x + frame.width, x + attrs.width);
  EXPECT_GE(frame.y + frame.height, y + attrs.height);
  XCloseDisplay(d);
}

TEST(ScreenPicture, OnlyAPictureBlackAllOverLooksBlack) {
  platform::ScreenPicture picture;
  picture.width = 640;
  picture.height = 480;
  // Every pixel is opaque black.
  picture.pixels.assign(640u * 480u, 0xFF000000u);
  EXPECT_TRUE(platform::looksBlack(picture));
  // One lit window the size of a small dialog is enough.
  for (int y = 200; y < 240; ++y) {
    for (int x = 300; x < 340; ++x)
      picture.pixels[static_cast<std::size_t>(y) * 640 + x] = 0xFF202020u;
  }
  EXPECT_FALSE(platform::looksBlack(picture));
  picture.pixels.resize(100);  // short of its size: not a usable picture
  EXPECT_TRUE(platform::looksBlack(picture));
}

}  // namespace
