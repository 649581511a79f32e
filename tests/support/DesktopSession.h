#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XvfbServer.h"

struct _XDisplay;

namespace testsupport {

// A private desktop for end-to-end runs of the program: Xvfb with a real window manager
// (openbox), as every desktop has one; and an X connection of the test's own to read the input
// focus, the active window and the managed windows. Window ids are plain numbers here so that
// Xlib's macros stay out of the tests.
class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Xvfb runs and openbox manages its screen.
  bool ready() const { return display_ != nullptr && wmReady_; }
  const std::string& display() const { return x_.display(); }

  unsigned long inputFocus();
  // _NET_ACTIVE_WINDOW on the root window; 0 when none.
  unsigned long activeWindow();
  // The first window openbox manages whose name and width match (any width when 0); 0 if none.
  unsigned long findClient(const std::string& name, int width = 0);
  std::string nameOf(unsigned long window);
  // Whether a window that bypasses the window manager (the voice windows) with this name shows.
  bool overlayShows(const std::string& name);
  // Whether openbox stacks `upper` above `lower` (_NET_CLIENT_LIST_STACKING).
  bool stackedAbove(unsigned long upper, unsigned long lower);
  bool viewable(unsigned long window);
  // The user clicks into the window (real pointer events, which the window manager sees too).
  void click(unsigned long window);
  // What the close button of the window's frame does: asks the client to close the window.
  void closeWindow(unsigned long window);

  // Polls the condition every 20 ms until it holds or the limit passes.
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::vector<unsigned long> clients(const char* listName);
  bool probeManaged();

  XvfbServer x_;
  int wm_ = -1;
  bool wmReady_ = false;
  _XDisplay* display_ = nullptr;
};

// Records, from an X connection of its own, every moment a window loses the input focus and every
// change of the active window to another one. Events are queued by the server, so a focus that
// is away for a few milliseconds only is seen as well.
class FocusRecorder {
 public:
  FocusRecorder(const std::string& display, unsigned long window);
  ~FocusRecorder();
  FocusRecorder(const FocusRecorder&) = delete;
  FocusRecorder& operator=(const FocusRecorder&) = delete;

  bool watching() const { return watching_; }
  // Reads what the server has reported until now, then stops watching.
  void stop();
  // One line per loss: what happened and which window had the focus or became active then.
  std::vector<std::string> losses() const;

 private:
  void run(_XDisplay* display);
  void record(const std::string& line);

  unsigned long window_;
  std::atomic<bool> stop_{false};
  bool watching_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> losses_;
  std::thread thread_;
};

}  // namespace testsupport
