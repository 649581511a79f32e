#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A program started by a test with pipes on its standard input, output and error. Output is
// collected by threads; a test waits for a line to appear, with a time limit.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~ChildProcess();  // SIGTERM, then reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void writeLine(const std::string& line);
  // Waits until `text` appears in stdout+stderr at or after offset `from`; returns the offset just
  // past it, or std::string::npos after `limit`.
  std::size_t waitFor(const std::string& text, std::size_t from = 0,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::size_t count(const std::string& text) const;
  std::string output() const;
  void terminate();
  // Waits up to `limit` for the child to end by itself; its exit status (128 + signal when
  // killed), or nothing while it still runs.
  std::optional<int> waitExit(std::chrono::milliseconds limit);

 private:
  void collect(int fd);

  int pid_ = -1;
  std::optional<int> exitStatus_;
  int stdin_ = -1;
  std::vector<std::thread> readers_;
  mutable std::mutex mutex_;
  std::condition_variable grew_;
  std::string output_;
};
