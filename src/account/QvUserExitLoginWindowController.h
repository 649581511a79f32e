#pragma once

#include <functional>

#include "account/AccountStore.h"

// Log-out after the user confirmed it: the four account keys emptied, the log entry "退出登录"
// (type 15) and "user_logout" for the rest of the program.
class QvUserExitLoginWindowController {
 public:
  QvUserExitLoginWindowController(AccountStore& store, std::function<void()> loggedOut)
      : store_(store), loggedOut_(std::move(loggedOut)) {}

  void confirm();
  void cancel() {}

 private:
  AccountStore& store_;
  std::function<void()> loggedOut_;
};
