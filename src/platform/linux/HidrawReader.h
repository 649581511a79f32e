#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

// Reads whole input reports from a hidraw node (one report a read) on a thread of its own that
// sleeps in poll until a report comes or stop() is called: an idle device wakes nobody.
class HidrawReader {
 public:
  using Report = std::function<void(const uint8_t* data, std::size_t length)>;

  // Takes the descriptor (opened for reading); none when the wake-up descriptor cannot be made.
  static std::unique_ptr<HidrawReader> start(int fd, std::size_t readSize, Report report);
  ~HidrawReader();  // stops and joins
  HidrawReader(const HidrawReader&) = delete;
  HidrawReader& operator=(const HidrawReader&) = delete;

  // Wakes the thread and waits for it; no report is delivered after it returns.
  void stop();

 private:
  HidrawReader(int fd, int wake, std::size_t readSize, Report report);
  void run();

  const int fd_;
  const int wake_;  // an eventfd that stop() writes
  const std::size_t readSize_;
  Report report_;
  std::thread thread_;
};

}  // namespace platform
