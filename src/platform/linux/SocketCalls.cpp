/*
 * Builds the production set: each function forwards to the system call. send always adds
 * MSG_NOSIGNAL and MSG_DONTWAIT.
 */
#include "platform/linux/SocketCalls.h"

namespace platform {

SocketCalls SocketCalls::system() {
  SocketCalls calls;
  calls.connect = [](int fd, const sockaddr* address, socklen_t length) {
    return ::connect(fd, address, length);
  };
  calls.recv = [](int fd, void* data, std::size_t size, int flags) {
    return ::recv(fd, data, size, flags);
  };
  calls.send = [](int fd, const void* data, std::size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  };
  return calls;
}

}  // namespace platform
