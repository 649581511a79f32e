/*
 * Runs one thread per device that waits in poll on the hidraw descriptor and an eventfd, calling
 * the report callback on that thread for each read. stop() writes to the eventfd and joins. The
 * destructor calls stop() before closing both descriptors, so the thread never polls a closed one.
 */
#include "platform/linux/HidrawReader.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

std::unique_ptr<HidrawReader> HidrawReader::start(int fd, std::size_t readSize, Report report) {
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // start owns fd from the moment it is called and closes it even on failure.
  if (wake < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<HidrawReader>(new HidrawReader(fd, wake, readSize, std::move(report)));
}

HidrawReader::HidrawReader(int fd, int wake, std::size_t readSize, Report report)
    : fd_(fd), wake_(wake), readSize_(readSize), report_(std::move(report)) {
  thread_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "hid-reader");
    run();
  });
}

HidrawReader::~HidrawReader() {
  stop();
  ::close(wake_);
  ::close(fd_);
}

void HidrawReader::stop() {
  // Makes stop() harmless to repeat. A thread that already ended on its own is still joined here.
  if (!thread_.joinable()) return;
  const uint64_t one = 1;
  // The eventfd write is retried if a signal interrupts it.
  while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void HidrawReader::run() {
  std::vector<uint8_t> buffer(readSize_);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  for (;;) {
    // poll waits without a time limit, so the thread sleeps until data or a stop arrives.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake descriptor is checked first, so a stop wins over pending reports.
    if (fds[1].revents != 0) return;  // stop()
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) {
        report_(buffer.data(), static_cast<std::size_t>(n));
        continue;
      }
      // EAGAIN can occur because the descriptor is non-blocking.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return;  // end of file or an error: the device went away; udev reports the removal
    }
    // Error or hang-up flags without readable data end the thread.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
  }
}

}  // namespace platform
