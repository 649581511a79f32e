/*
 * Starts Xvfb from PATH with the inherited environment, its standard error discarded, and
 * -displayfd naming a pipe's write end, then reads the display number Xvfb writes there one byte
 * at a time up to the line feed. The constructor leaves display_ empty when anything fails, which
 * makes running() false; the destructor sends SIGTERM and reaps the child.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

XvfbServer::XvfbServer(bool resetWhenLastClientLeaves) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  // The child inherits this descriptor because no file action closes it, so Xvfb can write to the
  // same number.
  std::string displayFd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd",  displayFd,   "-screen",
                                   "0",    "1280x800x24", "-nolisten", "tcp"};
  if (!resetWhenLastClientLeaves) args.emplace_back("-noreset");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // Xvfb writes the display number and a line feed once it accepts connections.
  std::string number;
  pollfd readable{fds[0], POLLIN, 0};
  while (pid_ > 0 && ::poll(&readable, 1, 10000) > 0) {
    char c;
    // End of file, a read error or the line feed ends the number; each byte waits at most ten
    // seconds.
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  // For "3\n" the digits are "3" and display_ becomes ":3"; with no digits it stays empty.
  if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace testsupport
