#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// Voluntary context switches of each of this process's threads called name (empty when none
// runs): each one is a wake-up after a sleep.
inline std::vector<long> threadWakeUps(const std::string& name) {
  std::vector<long> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string taskName;
    std::getline(comm, taskName);
    if (taskName != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) out.push_back(std::stol(line.substr(24)));
    }
  }
  return out;
}

}  // namespace testsupport
