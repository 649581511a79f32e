/*
 * Starts a server program with its standard output on a pipe and reads its first line to learn the
 * port it listens on, giving up after 60 seconds. The child inherits the test's environment; the
 * destructor kills it with SIGKILL and reaps it.
 */
#include "ChildServer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

extern char** environ;

namespace testsupport {
namespace {

// Reads one byte at a time so nothing after the first newline is taken from the pipe; on end of
// file, error or timeout it returns what it has, without the newline.
std::string readLine(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // poll gets the time left, clamped at zero, so a late pass returns at once instead of waiting
    // without limit.
    if (::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

uint16_t trailingNumber(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
  if (begin == end || end - begin > 5) return 0;
  const int port = std::stoi(line.substr(begin, end - begin));
  return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

ChildServer::ChildServer(const std::vector<std::string>& argv) {
  int out[2];
  if (argv.empty() || ::pipe(out) != 0) {
    startError_ = "nothing to start";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child closes its copy of the read end and the parent closes the write end after the spawn,
  // so the pipe's writer is only the child.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& arg : args) raw.push_back(arg.data());
  raw.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  const int status = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  stdoutFd_ = out[0];
  if (status != 0) {
    pid_ = -1;
    startError_ = "cannot start " + args[0];
    return;
  }
  // The constructor blocks until the first line arrives, the pipe ends, or 60 seconds pass.
  const std::string line = readLine(stdoutFd_, std::chrono::seconds(60));
  port_ = trailingNumber(line);
  // A server that started but reported no port keeps running until the destructor kills it.
  if (port_ == 0) startError_ = "server did not report its port: '" + line + "'";
}

ChildServer::~ChildServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

}  // namespace testsupport
