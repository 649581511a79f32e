/*
 * Starts a PulseAudio daemon as a child process inside a fresh temporary folder, after pointing
 * this process's environment at that folder so that later clients such as pactl and pacat reach
 * only this server. start() waits until the socket exists and pactl gets an answer; if the server
 * dies or never answers, it returns the captured log. stop() ends the child, escalating from
 * SIGTERM to SIGKILL, and removes the folder. The destructor calls stop(), which can run more than
 * once.
 */
#include "PrivatePulseServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// Polls without blocking every 10 ms and returns true only once the child is reaped, so a child
// that exits after the limit stays unreaped.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

PrivatePulseServer::~PrivatePulseServer() {
  stop();
}

std::string PrivatePulseServer::log() const {
  std::ifstream in(dir_ + "/server.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PrivatePulseServer::start() {
  // A nonzero shell status means one of the two tools is missing.
  if (std::system("command -v pulseaudio >/dev/null 2>&1 && command -v pacat >/dev/null 2>&1")) {
    return "pulseaudio and pacat are needed (scripts/install-deps installs them)";
  }
  char pattern[] = "/tmp/tessaly-pulse-XXXXXX";
  if (!mkdtemp(pattern)) return "cannot make a temporary folder";
  dir_ = pattern;
  const std::string runtime = dir_ + "/runtime";
  mkdir(runtime.c_str(), 0700);
  const std::string socket = dir_ + "/native";

  // Everything the server and its clients look at points into the private folder.
  setenv("HOME", dir_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
  setenv("PULSE_STATE_PATH", dir_.c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DISPLAY");

  const std::vector<std::string> args = {
      "pulseaudio",
      "--daemonize=no",
      "--system=false",
      "-n",
      "-F",
      "/dev/null",
      "--disallow-exit",
      "--exit-idle-time=-1",
      "--use-pid-file=false",
      "--disable-shm=true",
      "--log-target=stderr",
      "-L",
      "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
      "-L",
      "module-null-sink sink_name=tessaly_test rate=16000 channels=1",
  };
  const std::string logFile = dir_ + "/server.log";
  pid_ = fork();
  if (pid_ < 0) return "fork failed";
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // In the child, stderr goes to server.log, which is where --log-target=stderr sends the
    // server's log and where log() reads it.
    FILE* out = std::freopen(logFile.c_str(), "w", stderr);
    (void)out;
    execvp("pulseaudio", argv.data());
    // Reached only when execvp fails; the start loop then sees an early exit.
    _exit(127);
  }

  // Ready when a client gets an answer through the socket.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Already reaped, so stop() must not signal this pid.
      pid_ = -1;
      return "pulseaudio exited at start:\n" + log();
    }
    // The socket file can exist before the server answers, so a pactl round trip decides
    // readiness.
    if (std::filesystem::exists(socket) && std::system("pactl info >/dev/null 2>&1") == 0) {
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop();
  return "pulseaudio did not come up:\n" + log();
}

bool PrivatePulseServer::play(const std::string& rawFile) {
  const std::string command =
      "pacat --playback --raw --format=s16le --rate=16000 --channels=1 --device=tessaly_test '" +
      rawFile + "' >/dev/null 2>&1";
  // Any nonzero status from pacat, such as one caused by a missing file, yields false.
  return std::system(command.c_str()) == 0;
}

void PrivatePulseServer::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!waitForExit(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      waitForExit(pid_, std::chrono::seconds(5));
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}
