/*
 * Helpers the end-to-end tests use to run shell commands through popen and to build the
 * environment list for the program they start. runCommand() does the work; commandOutput() and
 * commandStatus() wrap the command to drop one stream before calling it.
 */
#include "ProgramEnvironment.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 512> buffer;
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), got);
  const int raw = ::pclose(pipe);
  if (raw == -1) return result;
  // A command that exits with 3 gives 3; one killed by SIGKILL (9) gives 137, as the shell's $?
  // would.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return result;
}

std::string commandOutput(const std::string& command) {
  return runCommand(command + " 2>/dev/null").output;
}

int commandStatus(const std::string& command) {
  // Braces, so that the command's own redirections still win.
  return runCommand("{ " + command + "\n} >/dev/null").status;
}

namespace {

std::string nameOf(const std::string& entry) {
  // An entry with no '=' is its own name, because find returns npos and substr then takes the
  // whole string.
  return entry.substr(0, entry.find('='));
}

}  // namespace

std::vector<std::string> programEnvironment(const std::string& display,
                                            const std::filesystem::path& home,
                                            const std::vector<std::string>& extra) {
  const std::string folder = home.string();
  std::vector<std::string> env{"QT_QPA_PLATFORM=xcb",
                               "HOME=" + folder,
                               "XDG_CONFIG_HOME=" + folder,
                               "XDG_RUNTIME_DIR=" + folder,
                               "PATH=" + envOr("PATH", "/usr/bin:/bin"),
                               "ASAN_OPTIONS=detect_leaks=0"};
  // DISPLAY goes first and only when a display is given, so an empty display leaves no DISPLAY
  // entry.
  if (!display.empty()) env.insert(env.begin(), "DISPLAY=" + display);
  for (const std::string& entry : extra) {
    // Matching uses the text before '=', so "HOME=/x" replaces the default HOME while an unknown
    // name is appended. When two extras share a name, the last one wins.
    const auto same = std::find_if(
        env.begin(), env.end(), [&](const std::string& e) { return nameOf(e) == nameOf(entry); });
    if (same != env.end()) {
      *same = entry;
    } else {
      env.push_back(entry);
    }
  }
  return env;
}

}  // namespace testsupport
