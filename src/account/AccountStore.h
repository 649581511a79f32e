#pragma once

#include <optional>
#include <string>

#include "core/QvConfig.h"

// The signed-in user in the settings: name, phone, numeric id and "mpid". Signed in while they
// hold values; log-out empties all four.
struct AccountUser {
  std::string name;
  std::string phone;
  std::string id;
  std::string mpid;
};

class AccountStore {
 public:
  explicit AccountStore(QvConfig& config) : config_(config) {}

  // The "retData" member of a lookup or bind answer; none when it is not an object with a
  // numeric (or digit-string) "userid".
  static std::optional<AccountUser> fromRetData(const std::string& body);

  void store(const AccountUser& user);
  void clear();
  bool signedIn() const;
  AccountUser user() const;

 private:
  QvConfig& config_;
};
