/*
 * Installs the compiled-in udev rule with administrator rights. The text is written to a file in
 * the runtime folder, pkexec runs a shell that copies it into /etc/udev/rules.d and reloads udev,
 * and the temporary file is removed after the spawn fails or the child ends. deviceRuleCommand
 * gives the same steps as a sudo command to paste into a terminal.
 */
#include "permissions/linux/PkexecRuleInstaller.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "permissions/linux/DeviceRule.h"

extern char** environ;

namespace {

constexpr const char* kTarget = "/etc/udev/rules.d/70-tessaly.rules";
constexpr const char* kReload =
    "udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw --action=change";

}  // namespace

PkexecRuleInstaller::PkexecRuleInstaller(std::string runtimeFolder)
    : runtimeFolder_(std::move(runtimeFolder)) {}

const char* PkexecRuleInstaller::ruleText() {
  return kTessalyDeviceRule;
}

std::string PkexecRuleInstaller::deviceRuleCommand() const {
  return std::string("sudo tee ") + kTarget + " > /dev/null <<'EOF'\n" + ruleText() +
         "EOF\nsudo udevadm control --reload-rules && sudo udevadm trigger "
         "--subsystem-match=hidraw --action=change";
}

bool PkexecRuleInstaller::installDeviceRule(std::string* why) {
  // The rule goes through a file of our own: pkexec passes no standard input to a dialog.
  const std::string source = runtimeFolder_ + "/70-tessaly.rules";
  {
    // The inner scope closes the stream before pkexec reads the file.
    std::ofstream out(source, std::ios::trunc);
    out << ruleText();
    if (!out.flush()) {
      if (why) *why = "cannot write " + source;
      return false;
    }
  }
  const std::string script = std::string("install -m 0644 \"$1\" ") + kTarget + " && " + kReload;
  // "sh" becomes $0 and the file path $1, so the path reaches install without being spliced into
  // the script's text.
  std::vector<std::string> args = {"pkexec", "/bin/sh", "-c", script, "sh", source};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "pkexec", nullptr, nullptr, argv.data(), environ) != 0) {
    if (why) *why = "pkexec 不可用";
    std::filesystem::remove(source);
    return false;
  }
  int status = 0;
  // Retries when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::filesystem::remove(source);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // pkexec: 126 the user dismissed the dialog, 127 not authorised.
  if (why) {
    // A child killed by a signal has no exit status and reports -1.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    *why = code == 126 || code == 127 ? "未获得管理员授权" : "exit status " + std::to_string(code);
  }
  return false;
}
