#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The small things every end-to-end test needs around the program it starts: shell commands
// (xdotool, xwininfo, pactl...), files the program or a stand-in wrote, and the environment the
// program starts with.
namespace testsupport {

// This test program's value of the variable; `fallback` when it is not set.
std::string envOr(const char* name, const std::string& fallback = "");

// The whole file; empty when it is missing or unreadable (a file not written yet reads as empty).
std::string readFile(const std::filesystem::path& path);

struct CommandResult {
  std::string output;  // standard output
  int status = -1;     // exit status; 128 + signal when killed; -1 when no shell started
  bool ok() const { return status == 0; }
};

// Runs `command` with /bin/sh; its error output goes where this program's does unless the
// command redirects it.
CommandResult runCommand(const std::string& command);

// The standard output of `command`, its error output dropped.
std::string commandOutput(const std::string& command);

// The exit status of `command`, its standard output dropped: a process it leaves behind (xclip -i
// serving the clipboard) then holds no pipe that the runner would wait on.
int commandStatus(const std::string& command);

// The environment the program under test starts with: on `display` (none when empty) through
// Qt's xcb platform, with `home` as its home, configuration folder and runtime folder (so it is
// its own single instance), this test's PATH, and leak checking off (it is stopped by signals).
// Each entry of `extra` ("NAME=value") replaces the default of the same name or is added.
std::vector<std::string> programEnvironment(const std::string& display,
                                            const std::filesystem::path& home,
                                            const std::vector<std::string>& extra = {});

}  // namespace testsupport
