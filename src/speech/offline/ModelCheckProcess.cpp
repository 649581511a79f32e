/*
 * Runs the checker in a child process with posix_spawn, with standard input and output on
 * /dev/null and its error output on a pipe. The pipe is read under a deadline, the child is killed
 * if time runs out, and the child is then reaped. A zero exit gives no reason; anything else gives
 * a short, printable line taken from the child's last error line. findChecker tries candidate
 * paths in a fixed order and returns the first executable one.
 */
#include "speech/offline/ModelCheckProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

extern char** environ;

namespace {

// The tail kept from the error output stays between 4096 and 8192 bytes, and only its lines feed
// the reason.
constexpr std::size_t kKeptOutput = 4096;
constexpr std::size_t kReasonChars = 240;

// The last line that names an error, else the last line.
std::string reasonIn(const std::string& output) {
  std::string last, lastError;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty()) {
      // A line holding FATAL or ERROR anywhere wins over any later plain line; later lines still
      // update last, but not the choice.
      if (line.find("FATAL") != std::string::npos || line.find("ERROR") != std::string::npos) {
        lastError = line;
      }
      last = line;
    }
    // Empty lines are skipped, and output that ends without a newline still yields its final line.
    start = end + 1;
  }
  // A damaged file's bytes may be quoted in the line: keep it short and printable.
  std::string reason = (lastError.empty() ? last : lastError).substr(0, kReasonChars);
  for (char& c : reason) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes and every non-ASCII byte become '?', so a single UTF-8 character turns into
    // several question marks.
    if (byte < 0x20 || byte >= 0x7f) c = '?';
  }
  return reason;
}

// Reads the child's error output until it closes or the time is up; keeps the tail.
bool drain(int fd, std::string& tail, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on each pass, so EINTR retries and many small reads all share
    // one deadline.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means end of file, once every writer of the pipe has closed; a read error other
    // than EINTR ends the loop the same way.
    if (n <= 0) return true;
    tail.append(buffer, static_cast<std::size_t>(n));
    // The tail is trimmed only once it passes twice the kept size, which avoids shifting the
    // string on every read; after a trim exactly 4096 bytes remain.
    if (tail.size() > 2 * kKeptOutput) tail.erase(0, tail.size() - kKeptOutput);
  }
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // Only interrupted waits are retried; any other failure returns -1.
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::optional<std::string> ModelCheckProcess::run(const std::string& checker,
                                                  const OfflineModel& model, int timeoutMs) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of the child. The write end still reaches the checker, because
  // dup2 onto descriptor 2 makes a copy without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return "cannot make a pipe for the model check";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<std::string> args = {checker, model.acousticModel, model.languageModel,
                                   model.dictionary};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv points into args, which must outlive the spawn; data() gives the writable char* that the
  // C interface wants.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, checker.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return "cannot start the model check " + checker;
  }
  std::string output;
  const bool finished = drain(fds[0], output, timeoutMs);
  ::close(fds[0]);
  // On timeout the child is killed before the wait, so waitFor cannot block on a child that hangs.
  if (!finished) ::kill(pid, SIGKILL);
  const int status = waitFor(pid);
  if (!finished)
    return "the model check did not finish in " + std::to_string(timeoutMs / 1000) + " s";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  std::string reason = reasonIn(output);
  // A child ended by a signal, as when the model crashes it, is reported with the signal number
  // and with any reason it printed first.
  if (WIFSIGNALED(status)) {
    return "reading the model crashed (signal " + std::to_string(WTERMSIG(status)) + ")" +
           (reason.empty() ? "" : ": " + reason);
  }
  return reason.empty() ? "the model check failed" : reason;
}

std::string ModelCheckProcess::findChecker() {
  std::error_code ec;
  // If /proc/self/exe cannot be read, only the configured installation path is tried.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return findChecker(ec ? std::filesystem::path() : self);
}

std::string ModelCheckProcess::findChecker(const std::filesystem::path& program) {
  std::vector<std::filesystem::path> candidates;
  if (!program.empty()) {
    const auto dir = program.parent_path();
    candidates.push_back(dir / "tessaly-model-check");
    // For a program at /usr/bin/x, the candidates are /usr/bin/tessaly-model-check and then
    // /usr/libexec/tessaly/tessaly-model-check.
    candidates.push_back(dir.parent_path() / "libexec/tessaly/tessaly-model-check");
    // An installed copy never runs a file from the folder it was built in: on another machine
    // anyone may own that path.
    const std::string buildTree = TESSALY_BUILD_TREE "/";
    // rfind at position 0 is a prefix test: the built checker becomes a candidate only when the
    // program's path starts with the build tree followed by a slash.
    if (program.string().rfind(buildTree, 0) == 0)
      candidates.emplace_back(TESSALY_MODEL_CHECK_BUILT);
  }
  candidates.emplace_back(TESSALY_MODEL_CHECK_INSTALLED);
  for (const auto& path : candidates) {
    // The first candidate this process may execute wins, so the order in which they were added
    // sets their priority.
    if (::access(path.c_str(), X_OK) == 0) return path.string();
  }
  return {};
}
