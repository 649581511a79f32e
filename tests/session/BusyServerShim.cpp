// Preloaded into the program by ProgramStartTest: plays a busy X server, which reads a client's
// close only together with the next client's connection. The shim holds back the shutdown and
// close of the program's first X connection until the program connects to the server again; then
// it stops the server (TESSALY_TEST_XSERVER_PID), closes, connects and lets the server go on. A
// server that resets when its last client leaves then resets and drops the new connection, unless
// another connection of the program keeps it from resetting. The order stays the program's own.
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

enum State { kBefore, kConnected, kHeld, kDone };
std::atomic<int> state{kBefore};
std::atomic<int> firstFd{-1};

bool isXSocket(const sockaddr* address, socklen_t length) {
  static const char kPath[] = "/.X11-unix/X";
  return address && address->sa_family == AF_UNIX &&
         memmem(address, length, kPath, sizeof kPath - 1) != nullptr;
}

pid_t server() {
  const char* pid = std::getenv("TESSALY_TEST_XSERVER_PID");
  return pid ? static_cast<pid_t>(std::atoi(pid)) : 0;
}

// kill() returns before the server has stopped: wait (bounded) until it has.
void stopServer() {
  kill(server(), SIGSTOP);
  const std::string stat = "/proc/" + std::to_string(server()) + "/stat";
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(stat);
    std::string pid, name, runState;
    in >> pid >> name >> runState;
    if (runState == "T" || runState == "t" || runState.empty()) return;
    usleep(1000);
  }
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

const auto realClose = next<int (*)(int)>("close");
const auto realShutdown = next<int (*)(int, int)>("shutdown");

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  static const auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  if (!isXSocket(address, length) || server() <= 0) return real(fd, address, length);
  int held = kHeld;
  const bool closing = state.compare_exchange_strong(held, kDone);
  if (closing) {
    stopServer();
    realShutdown(firstFd, SHUT_RDWR);
    realClose(firstFd);
  }
  const int result = real(fd, address, length);  // a stopped server's socket still queues it
  if (closing) kill(server(), SIGCONT);
  int before = kBefore;
  if (result == 0 && state.compare_exchange_strong(before, kConnected)) firstFd = fd;
  return result;
}

// The X client libraries shut the socket down before they close it.
extern "C" int shutdown(int fd, int how) {
  if (fd == firstFd && state == kConnected) return 0;
  return realShutdown(fd, how);
}

extern "C" int close(int fd) {
  int expected = kConnected;
  if (fd == firstFd && state.compare_exchange_strong(expected, kHeld)) return 0;
  return realClose(fd);
}
