#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace devsim {

// Prints one line at a time from any thread, flushed at once so a test reading the pipe sees it.
inline void printLine(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace devsim
