/*
 * Probes a loopback address literal with a non-blocking connect. It reports refusal only when the
 * kernel answers at once, either from connect itself or from a poll with zero timeout. Host names,
 * non-loopback addresses and port 0 are never probed.
 */
#include "platform/linux/LoopbackProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Returns 0 when SO_ERROR cannot be read, and 0 counts as not refused.
int refusedError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return 0;
  return error;
}

bool refuses(int family, const sockaddr* address, socklen_t length) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool refused = false;
  if (::connect(fd, address, length) != 0) {
    if (errno == ECONNREFUSED) {
      refused = true;
    } else if (errno == EINPROGRESS) {
      pollfd entry{fd, POLLOUT, 0};
      // Zero: never waits; an answer not there yet counts as "cannot tell".
      if (::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLERR | POLLHUP))) {
        refused = refusedError(fd) == ECONNREFUSED;
      }
    }
  }
  ::close(fd);
  return refused;
}

}  // namespace

bool loopbackRefuses(const StreamEndpoint& endpoint) {
  if (endpoint.port == 0) return false;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(endpoint.port);
  if (::inet_pton(AF_INET, endpoint.host.c_str(), &v4.sin_addr) == 1) {
    if ((ntohl(v4.sin_addr.s_addr) >> 24) != 127) return false;
    return refuses(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  }
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(endpoint.port);
  if (::inet_pton(AF_INET6, endpoint.host.c_str(), &v6.sin6_addr) == 1) {
    if (!IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) return false;
    return refuses(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  }
  return false;
}

}  // namespace platform
