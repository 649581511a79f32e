/*
 * Starts the target with only DISPLAY in its environment and its standard error on a pipe, then
 * reads that pipe until "READY" appears, the pipe reaches end of file, or ten seconds pass with
 * nothing to read; ready_ records whether it appeared. The destructor ends the child with SIGTERM
 * and reaps it, and does nothing when no child was started.
 */
#include "XTargetProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

XTargetProcess::XTargetProcess(const std::string& binary, const std::string& display,
                               const std::string& out, std::vector<std::string> options) {
  int err[2];
  if (::pipe(err) != 0) return;
  std::string displayVar = "DISPLAY=" + display;
  char* envp[] = {displayVar.data(), nullptr};
  std::string program = binary;
  std::string flag = "--out";
  std::string path = out;
  // posix_spawn takes char*, so each argument is a local copy whose data() stays valid until the
  // spawn returns.
  std::vector<char*> argv = {program.data(), flag.data(), path.data()};
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  // posix_spawn searches no PATH, so binary must be a path to the program.
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  // The target says READY on its standard error once it has the focus.
  std::string said;
  pollfd readable{err[0], POLLIN, 0};
  // The ten-second limit applies to each wait, not to the whole start; text is gathered across
  // reads because "READY" may arrive split.
  while (pid_ > 0 && said.find("READY") == std::string::npos && ::poll(&readable, 1, 10000) > 0) {
    char buffer[64];
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ready_ = said.find("READY") != std::string::npos;
  ::close(err[0]);
}

XTargetProcess::~XTargetProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace testsupport
