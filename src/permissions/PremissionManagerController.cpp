/*
 * Drives the permissions page. refresh() asks the probe about typing, device access and screen
 * capture, and writes each answer into its row. A repeating timer refreshes while the view is
 * showing. Buttons either select a row or also show its fix. The device fix runs the fixer on its
 * own serial queue and reports back on the main loop through fixDone.
 */
#include "permissions/PremissionManagerController.h"

#include "core/QvUtils.h"

namespace {

constexpr const char* kTypingFix =
    "Tessaly 通过 X11 的 XTest 扩展输入文字。请在登录界面选择 X11（Xorg）会话；在 Wayland "
    "会话中只能向 XWayland 窗口输入。";
constexpr const char* kScreenFix =
    "截图需要 X11 会话（Xorg 或 XWayland 中的 X 显示）。请在登录界面选择 X11 会话后重新启动 "
    "Tessaly。";

}  // namespace

PremissionManagerController::PremissionManagerController(platform::Loop& mainLoop,
                                                         platform::QueueFactory& queues,
                                                         PermissionProbe& probe,
                                                         PermissionFixer& fixer)
    : mainLoop_(mainLoop), queues_(queues), probe_(probe), fixer_(fixer) {}

PremissionManagerController::~PremissionManagerController() {
  alive_.end();
  destroy();
}

void PremissionManagerController::init(PremissionView* view) {
  view_ = view;
  select(0);
}

void PremissionManagerController::show() {
  if (!view_) return;
  view_->show();
  if (timer_.isPending()) return;
  platform::LifetimeToken::Watch alive = alive_.watch();
  // Started once per showing; the tick cancels the timer itself when the view is gone or hidden,
  // and the next show() starts a new one.
  timer_ = mainLoop_.repeat(kRefreshMs, [this, alive] {
    if (alive.expired()) return;
    if (!view_ || !view_->isShowing()) return timer_.cancel();
    refresh();
  });
}

void PremissionManagerController::hidden() {
  if (view_) view_->hide();
}

void PremissionManagerController::destroy() {
  timer_.cancel();
}

// Calls the probe afresh rather than reading notes_, so it answers correctly even before the first
// refresh.
bool PremissionManagerController::allGranted() {
  std::string note;
  return probe_.typing().granted && probe_.deviceAccess(&note) == 0 &&
         probe_.screenCapture().granted;
}

void PremissionManagerController::refresh() {
  if (!view_) return;
  const PermissionAnswer typing = probe_.typing();
  std::string deviceNote;
  const int device = probe_.deviceAccess(&deviceNote);
  const PermissionAnswer screen = probe_.screenCapture();
  notes_ = {typing.note, deviceNote, screen.note};
  view_->setRowState(0, typing.granted, typing.note);
  view_->setRowState(1, device == 0, deviceNote);
  view_->setRowState(2, screen.granted, screen.note);
}

void PremissionManagerController::buttonAction(int tag) {
  // Two tags per row: an even tag selects the row and fixes it, an odd one only selects it. Tag 3
  // selects row 1; tag 2 also starts row 1's fix.
  if (tag < 0 || tag >= 2 * kRows) return;
  const int row = tag / 2;
  select(row);
  if (tag % 2 == 0) fix(row);
}

void PremissionManagerController::select(int row) {
  selected_ = row;
  if (view_) view_->selectRow(row);
}

void PremissionManagerController::fix(int row) {
  if (!view_) return;
  if (row == 0) return view_->showFix(kTypingFix);
  if (row == 2) return view_->showFix(kScreenFix);
  const std::string command = fixer_.deviceRuleCommand();
  // A second click while the install waits on the password prompt does nothing.
  if (fixRunning_) return;
  fixRunning_ = true;
  view_->showFix("正在安装设备规则，请在弹出的窗口中输入管理员密码。也可以在终端中运行：\n" +
                 command);
  if (!fixQueue_) fixQueue_ = queues_.makeSerialQueue("com.tessaly.permission_fix");
  platform::LifetimeToken::Watch alive = alive_.watch();
  PermissionFixer& fixer = fixer_;
  platform::Loop& mainLoop = mainLoop_;
  fixQueue_->post([this, alive, &fixer, &mainLoop] {
    std::string why;
    const bool ok = fixer.installDeviceRule(&why);
    mainLoop.post([this, alive, ok, why] {
      // If the controller is gone by then, the result is dropped.
      if (!alive.expired()) fixDone(ok, why);
    });
  });
}

void PremissionManagerController::fixDone(bool ok, const std::string& why) {
  fixRunning_ = false;
  if (!ok) QvUtils::M_LOG("device rule not installed: " + why);
  if (view_) {
    view_->showFix(ok ? "设备规则已安装。请重新插拔接收器或设备。"
                      : "未能安装设备规则（" + why + "）。请在终端中运行：\n" +
                            fixer_.deviceRuleCommand());
  }
  // Re-probes at once so the device row shows the state after the install attempt.
  refresh();
}
