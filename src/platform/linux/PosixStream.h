#pragma once

#include <atomic>

#include "platform/ByteStream.h"
#include "platform/linux/SocketCalls.h"

namespace platform {

StreamError posixError(int code);
// Waits until fd is ready for events (POLLIN / POLLOUT), retrying on EINTR. timeoutMs < 0 waits
// without limit. Returns false on time-out.
bool waitForSocket(int fd, short events, int timeoutMs);

// A connected TCP socket: reads block, sends do not (see SocketCalls). Owns the descriptor.
class PosixStream final : public ByteStream {
 public:
  PosixStream(int fd, SocketCalls calls);
  ~PosixStream() override;
  PosixStream(const PosixStream&) = delete;
  PosixStream& operator=(const PosixStream&) = delete;

  IoResult read(uint8_t* data, std::size_t size) override;
  IoResult write(const uint8_t* data, std::size_t size) override;
  IoResult tryWrite(const uint8_t* data, std::size_t size) override;
  void expectAtLeast(std::size_t bytes) override;
  void shutdown() override;

 private:
  int fd_;
  SocketCalls calls_;
  std::atomic<bool> shut_{false};
  int lowWater_ = 1;  // the socket's SO_RCVLOWAT; set by the reading thread only
};

}  // namespace platform
