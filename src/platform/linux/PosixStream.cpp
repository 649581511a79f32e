#include "platform/linux/PosixStream.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace platform {

StreamError posixError(int code) {
  // strerror's buffer is shared between threads; the category's message is not.
  return {"posix", code, std::system_category().message(code)};
}

bool waitForSocket(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = ::poll(&entry, 1, timeoutMs);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let the next call report the real error
  }
}

PosixStream::PosixStream(int fd, SocketCalls calls) : fd_(fd), calls_(std::move(calls)) {
  // Reads block in recv itself: one call per read instead of a poll and a recv. Sends never
  // wait (the socket calls pass MSG_DONTWAIT), so tryWrite stays a single try.
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

PosixStream::~PosixStream() {
  ::close(fd_);
}

IoResult PosixStream::read(uint8_t* data, std::size_t size) {
  for (;;) {
    if (shut_) return IoResult::ended();
    // Awaiting a count (expectAtLeast), poll: it wakes once that much is queued. A blocking recv
    // would count only what arrives after it started copying, and so wait for bytes the peer
    // never owes. Else the recv itself waits; shutdown() wakes either.
    int flags = 0;
    if (lowWater_ > 1) {
      waitForSocket(fd_, POLLIN, -1);
      flags = MSG_DONTWAIT;
    }
    ssize_t n = calls_.recv(fd_, data, size, flags);
    if (n > 0) return IoResult::bytes(static_cast<std::size_t>(n));
    if (n == 0) return IoResult::ended();
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitForSocket(fd_, POLLIN, -1);
      continue;
    }
    return IoResult::failed(posixError(errno));
  }
}

IoResult PosixStream::write(const uint8_t* data, std::size_t size) {
  for (;;) {
    if (shut_) return IoResult::failed(posixError(EPIPE));
    ssize_t n = calls_.send(fd_, data, size);
    if (n >= 0) return IoResult::bytes(static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitForSocket(fd_, POLLOUT, -1);
      continue;
    }
    return IoResult::failed(posixError(errno));
  }
}

IoResult PosixStream::tryWrite(const uint8_t* data, std::size_t size) {
  for (;;) {
    if (shut_) return IoResult::failed(posixError(EPIPE));
    ssize_t n = calls_.send(fd_, data, size);
    if (n >= 0) return IoResult::bytes(static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::bytes(0);
    return IoResult::failed(posixError(errno));
  }
}

void PosixStream::expectAtLeast(std::size_t bytes) {
  const int wanted = static_cast<int>(std::clamp<std::size_t>(bytes, 1, INT_MAX));
  if (wanted == lowWater_) return;
  // poll then reports the socket readable only once that much is queued (or the stream ends).
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVLOWAT, &wanted, sizeof wanted) == 0) lowWater_ = wanted;
}

void PosixStream::shutdown() {
  shut_ = true;
  ::shutdown(fd_, SHUT_RDWR);  // wakes a thread blocked in recv or poll
}

}  // namespace platform
