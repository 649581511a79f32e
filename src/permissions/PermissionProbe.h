#pragma once

#include <string>

// What the program needs from the desktop, in its Linux meaning. Each test answers now, without
// waiting on anything slow; `note` says, in the user's words, what is missing and why.
struct PermissionAnswer {
  bool granted = false;
  std::string note;
};

class PermissionProbe {
 public:
  virtual ~PermissionProbe() = default;
  // Typing into other applications: an X11 display with the XTest extension.
  virtual PermissionAnswer typing() = 0;
  // The devices' hidraw nodes: the udev rule installed, every matching node readable and
  // writable. 0 granted, 1 missing, 2 undecided (the rule is there but udev has not yet applied
  // it to a node that is plugged in).
  virtual int deviceAccess(std::string* note) = 0;
  // A picture of the screen can be taken.
  virtual PermissionAnswer screenCapture() = 0;
};

// Carries out the fix of the device row: installs the udev rule with the administrator's consent
// and re-triggers udev. Runs on a background queue: it waits for the user to answer the
// password prompt.
class PermissionFixer {
 public:
  virtual ~PermissionFixer() = default;
  // The command a user can run in a terminal to do the same.
  virtual std::string deviceRuleCommand() const = 0;
  // False with the reason when it was refused, cancelled or not possible here.
  virtual bool installDeviceRule(std::string* why) = 0;
};
