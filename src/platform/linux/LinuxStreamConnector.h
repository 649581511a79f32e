#pragma once

#include <memory>
#include <string>

#include "platform/StreamConnector.h"
#include "platform/linux/SocketCalls.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace platform {

// Which certificate authorities a TLS connection trusts. Verification itself (chain and host
// name) is never switched off; tests add their own CA instead.
struct TlsTrust {
  bool systemStore = true;
  std::string extraCaFile;  // PEM file of further trusted CAs, empty for none
};

// TCP with POSIX sockets, TLS with OpenSSL 3 (SNI, chain and host-name verification).
class LinuxStreamConnector final : public StreamConnector {
 public:
  explicit LinuxStreamConnector(TlsTrust trust = {}, SocketCalls calls = SocketCalls::system(),
                                int timeoutMs = 10000);
  ~LinuxStreamConnector() override;
  LinuxStreamConnector(const LinuxStreamConnector&) = delete;
  LinuxStreamConnector& operator=(const LinuxStreamConnector&) = delete;

  std::unique_ptr<ByteStream> open(const StreamEndpoint& endpoint,
                                   const std::atomic<bool>& cancelled, StreamError& error) override;

 private:
  int connectTcp(const StreamEndpoint& endpoint, const std::atomic<bool>& cancelled,
                 StreamError& error);
  int connectAddress(const void* address, unsigned length, int family,
                     const std::atomic<bool>& cancelled, StreamError& error);
  std::unique_ptr<ByteStream> startTls(int fd, const std::string& host,
                                       const std::atomic<bool>& cancelled, StreamError& error);
  // Waits in short slices so a cancelled attempt ends soon; false on time-out or cancel.
  bool waitWithDeadline(int fd, short events, const std::atomic<bool>& cancelled);

  TlsTrust trust_;
  SocketCalls calls_;
  int timeoutMs_;
  SSL_CTX* context_ = nullptr;
  std::string contextError_;
};

}  // namespace platform
