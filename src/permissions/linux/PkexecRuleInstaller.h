#pragma once

#include <string>

#include "permissions/PermissionProbe.h"

// Installs the udev rule as /etc/udev/rules.d/70-tessaly.rules through pkexec (the desktop asks
// for the administrator's password) and makes udev apply it to the devices already plugged in.
// The rule's text is the one the package installs, compiled in.
class PkexecRuleInstaller final : public PermissionFixer {
 public:
  explicit PkexecRuleInstaller(std::string runtimeFolder);

  std::string deviceRuleCommand() const override;
  bool installDeviceRule(std::string* why) override;

  static const char* ruleText();

 private:
  std::string runtimeFolder_;
};
