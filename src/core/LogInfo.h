#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One activity-log record. Records made by sendLog have no children.
struct LogInfo {
  int64_t type = 0;
  int64_t time = 0;  // milliseconds since 1970
  std::string message;
  std::vector<LogInfo> array;

  LogInfo() = default;
  LogInfo(int64_t t, int64_t ms, std::string text) : type(t), time(ms), message(std::move(text)) {}
};
