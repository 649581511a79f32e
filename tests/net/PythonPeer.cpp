/*
 * Starts a Python WebSocket server script as a child process and learns which port it listens on.
 * The constructor connects two pipes to the child's stdin and stdout through posix_spawn. It then
 * reads the child's first output line with readLine, and that line must start with "PORT "; a
 * failure at any step leaves port_ at 0 and a reason in startError_. The destructor kills and
 * reaps a started child and closes the parent's pipe ends.
 */
#include "PythonPeer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace {

// Reads one line from fd, giving up after the time limit.
std::string readLine(int fd, std::chrono::milliseconds limit) {
  // The deadline is fixed once, so the limit bounds the whole line rather than each byte.
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A poll timeout or error ends the loop and returns the partial line, which has no newline.
    if (::poll(&entry, 1, static_cast<int>(left.count() > 0 ? left.count() : 0)) <= 0) break;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

}  // namespace

PythonPeer::PythonPeer(const std::vector<std::string>& extraArgs) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) {
    startError_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin and stdout become the pipe ends this process does not keep, and the ends
  // this process keeps are closed in the child.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args{TESSALY_TEST_PYTHON, TESSALY_WS_PEER_SCRIPT};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  if (status != 0) {
    pid_ = -1;
    startError_ = "cannot start " + args[0];
    return;
  }
  // For "PORT 40123" the text after the 5-character prefix gives port_ 40123; any other line,
  // including an empty one after the 30 s limit, is reported.
  std::string line = readLine(stdoutFd_, std::chrono::seconds(30));
  if (line.rfind("PORT ", 0) == 0) {
    port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
  } else {
    startError_ = "server did not report its port: '" + line + "'";
  }
}

PythonPeer::~PythonPeer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (stdinFd_ >= 0) ::close(stdinFd_);
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}
