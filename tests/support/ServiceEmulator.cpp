/*
 * Runs the service emulator script as a child process and learns its port. The script is told to
 * pick a port itself (port 0) and write it into a ready file, which the constructor polls. A
 * failed spawn, an early exit or a 30-second timeout leaves a message in error_ instead of a port.
 * The destructor stops a running child with SIGTERM, while kill() sends SIGKILL at once.
 */
#include "ServiceEmulator.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

ServiceEmulator::ServiceEmulator(const std::vector<std::string>& extraArgs) {
  const std::string readyFile = dir_.file("port");
  std::vector<std::string> args = {
      TESSALY_TEST_PYTHON, TESSALY_SERVICES_SCRIPT, "--port", "0", "--ready-file", readyFile};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    error_ = "cannot start " + args[0];
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(readyFile);
    std::string line;
    // A missing or still empty file just means another poll.
    if (in && std::getline(in, line) && !line.empty()) {
      port_ = static_cast<uint16_t>(std::stoi(line));
      return;
    }
    int status = 0;
    // A reaped child clears pid_, so the destructor and kill() later do nothing.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the emulator exited before it was ready";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // poll for the file
  }
  error_ = "the emulator did not get ready within 30 s";
}

ServiceEmulator::~ServiceEmulator() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void ServiceEmulator::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ServiceEmulator::writeServicesFile(const std::string& path) const {
  std::ofstream(path) << R"({"dictation": {"scheme": "ws", "host": ")" << host() << "\"}}";
  return path;
}
