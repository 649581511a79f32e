// An application whose window is already open is brought to the front, not started again: under
// a real window manager, a window of ours with the entry's WM_CLASS sits behind a focused target
// window; opening the entry must make ours the active window and must not run the entry's program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DesktopSession.h"
#include "TempDir.h"
#include "XTargetProcess.h"
#include "platform/linux/XdgWorkspace.h"

// Last: Xlib's macros (None, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(WindowRaise, AnOpenApplicationIsRaisedInsteadOfStartedAgain) {
  testsupport::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready());
  ::setenv("DISPLAY", desktop.display().c_str(), 1);
  testsupport::TempDir dir;
  const fs::path marker = dir.path() / "started";
  const fs::path program = dir.path() / "ledger.sh";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(dir.path() / "applications");
  std::ofstream(dir.path() / "applications/org.test.Ledger.desktop")
      << "[Desktop Entry]\nType=Application\nName=Ledger\nStartupWMClass=LedgerWindow\nExec="
      << program.string() << "\n";

  Display* display = XOpenDisplay(desktop.display().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 160, 0,
                                            0, WhitePixel(display, DefaultScreen(display)));
  XClassHint hint{const_cast<char*>("ledger"), const_cast<char*>("LedgerWindow")};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, "ledger-window");
  // The window manager names itself a moment before it manages new windows: map again until
  // it has taken ours.
  ASSERT_TRUE(waitUntil([&] {
    if (desktop.findClient("ledger-window") != 0) return true;
    XUnmapWindow(display, window);
    XMapWindow(display, window);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return false;
  }));

  // Another window takes the focus, as the user's editor would.
  testsupport::XTargetProcess target(TESSALY_XTARGET, desktop.display(), dir.file("typed.txt"));
  ASSERT_TRUE(target.ready());
  const unsigned long ledger = desktop.findClient("ledger-window");
  ASSERT_TRUE(
      waitUntil([&] { return desktop.activeWindow() != 0 && desktop.activeWindow() != ledger; }));

  platform::XdgWorkspace workspace({(dir.path() / "applications").string()});
  EXPECT_TRUE(workspace.openApplication({"org.test.Ledger"}));
  EXPECT_TRUE(waitUntil([&] {
    return desktop.activeWindow() == desktop.findClient("ledger-window");
  })) << "active: "
      << desktop.nameOf(desktop.activeWindow());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(marker)) << "the program was started a second time";

  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
