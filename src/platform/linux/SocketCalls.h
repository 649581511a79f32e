#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace platform {

// The socket calls the streams make, as a seam: tests replace them to inject short reads and
// writes, EINTR and resets. The system set sends with MSG_NOSIGNAL and never waits in send (a
// blocking stream waits in poll instead, so a write can also be tried without waiting).
struct SocketCalls {
  std::function<int(int fd, const sockaddr* address, socklen_t length)> connect;
  std::function<ssize_t(int fd, void* data, std::size_t size, int flags)> recv;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> send;

  static SocketCalls system();
};

}  // namespace platform
