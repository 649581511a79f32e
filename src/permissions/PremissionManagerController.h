#pragma once

#include <array>
#include <memory>
#include <string>

#include "permissions/PermissionProbe.h"
#include "permissions/PremissionView.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/TimerHandle.h"

// The permissions window's logic: three rows, each granted or missing, re-read every 2 seconds
// (first at once) while the window shows, so a fix made elsewhere shows by itself; a hidden
// window costs no timer. "添加" on the device row installs the
// udev rule through the fixer (pkexec) and shows the command for a terminal; the other two rows
// cannot be granted by a program and say what to do instead.
//
// What runs where: on the main loop, except the fixer, which runs on a queue of its own and
// posts its result back.
class PremissionManagerController {
 public:
  static constexpr int kRows = 3;
  static constexpr int64_t kRefreshMs = 2000;

  PremissionManagerController(platform::Loop& mainLoop, platform::QueueFactory& queues,
                              PermissionProbe& probe, PermissionFixer& fixer);
  ~PremissionManagerController();
  PremissionManagerController(const PremissionManagerController&) = delete;
  PremissionManagerController& operator=(const PremissionManagerController&) = delete;

  // Attaches the window and selects the typing row.
  void init(PremissionView* view);
  // Shows the window and starts the status timer (one only), which ends at the first tick after
  // the window was hidden or closed.
  void show();
  void hidden();
  void refresh();
  // Tags: 0/2/4 "添加" of rows 0/1/2, 1/3/5 the rows themselves.
  void buttonAction(int tag);
  void destroy();

  // The three tests now, without a window (the start-up check).
  bool allGranted();
  int selectedRow() const { return selected_; }
  bool fixRunning() const { return fixRunning_; }

 private:
  void select(int row);
  void fix(int row);
  void fixDone(bool ok, const std::string& why);

  platform::Loop& mainLoop_;
  platform::QueueFactory& queues_;
  PermissionProbe& probe_;
  PermissionFixer& fixer_;
  PremissionView* view_ = nullptr;
  platform::TimerHandle timer_;
  int selected_ = 0;
  bool fixRunning_ = false;
  std::array<std::string, kRows> notes_;
  std::shared_ptr<platform::Loop> fixQueue_;
  platform::LifetimeToken alive_;
};
