/*
 * Empties the stored account, writes a type-15 log entry, then runs the optional callback.
 */
#include "account/QvUserExitLoginWindowController.h"

#include "core/QvUtils.h"

void QvUserExitLoginWindowController::confirm() {
  store_.clear();
  QvUtils::sendLog(15, QvUtils::getSystemTime(), "退出登录");
  if (loggedOut_) loggedOut_();
}
