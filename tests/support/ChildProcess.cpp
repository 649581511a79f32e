/*
 * Runs a program with its standard input, output and error on pipes. The constructor spawns it and
 * starts two reader threads that append both output streams to one buffer under a mutex,
 * signalling a condition variable on each chunk; waitFor blocks on that signal. writeLine feeds
 * standard input. terminate closes the input, sends SIGTERM and reaps the child; the destructor
 * calls it before joining the readers, which end once the child's pipe ends are closed.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's pipe ends out of the child, while the dup2 copies on 0, 1 and
  // 2 do not carry the flag; otherwise the child would keep a write end of its own input and never
  // see end of file when stdin_ is closed.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // Copies give the spawn writable char pointers into strings that outlive the call.
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> cargv, cenv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& v : vars) cenv.push_back(v.data());
  cenv.push_back(nullptr);
  pid_t pid = 0;
  // No PATH search is made, so argv[0] must name the program file, and env is the child's whole
  // environment; on failure pid_ stays -1 and started() is false.
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the child's ends, so a reader sees end of file once the child
  // exits, or at once when the spawn failed.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdin_ = in[1];
  // Both streams feed one buffer, so their order there follows arrival.
  readers_.emplace_back([this, fd = out[0]] { collect(fd); });
  readers_.emplace_back([this, fd = err[0]] { collect(fd); });
}

ChildProcess::~ChildProcess() {
  terminate();
  // Joined after terminate(): a reader ends only at end of file, which comes once the child is
  // gone.
  for (auto& reader : readers_) reader.join();
}

void ChildProcess::terminate() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Blocks until the child ends; no status is kept, so a later waitExit returns only one it saw
    // before.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds limit) {
  if (exitStatus_) return exitStatus_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A child killed by SIGTERM (15) gives 128 + 15 = 143.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polls the child's state
  }
  return exitStatus_;
}

void ChildProcess::collect(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero is end of file and negative a read error; either ends the thread.
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(n));
    grew_.notify_all();
  }
  close(fd);
}

void ChildProcess::writeLine(const std::string& line) {
  const std::string text = line + "\n";
  if (stdin_ >= 0 && write(stdin_, text.data(), text.size()) < 0) {
    // The child is gone; the next wait reports what is missing.
  }
}

std::size_t ChildProcess::waitFor(const std::string& text, std::size_t from,
                                  std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::size_t found = std::string::npos;
  grew_.wait_for(lock, limit, [&] {
    // Only text at or after from counts: with 10 bytes collected and from 10, nothing is found
    // until more arrives.
    found = output_.size() > from ? output_.find(text, from) : std::string::npos;
    return found != std::string::npos;
  });
  // Offset just past the match: "ready" found at 3 gives 8, which the next waitFor can pass as
  // from to look only further on.
  return found == std::string::npos ? found : found + text.size();
}

std::size_t ChildProcess::count(const std::string& text) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // The search resumes one byte after each match, so overlaps count: "aa" occurs twice in "aaa".
  for (auto at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
  return n;
}

std::string ChildProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}
