#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/ByteStream.h"
#include "platform/linux/SocketBio.h"

// OpenSSL types stay out of the interface users see.
typedef struct ssl_st SSL;

namespace platform {

// TLS over a connected non-blocking TCP socket, after a completed handshake. Owns the SSL object
// and the socket binding its BIO reads through (descriptor included). SSL objects are not safe for
// concurrent use, so reads and writes take turns on a lock and wait for the socket outside it.
class TlsStream final : public ByteStream {
 public:
  TlsStream(std::unique_ptr<SocketBinding> binding, SSL* ssl);
  ~TlsStream() override;
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  IoResult read(uint8_t* data, std::size_t size) override;
  IoResult write(const uint8_t* data, std::size_t size) override;
  // One SSL_write that does not wait. When it cannot finish, the caller must hand the same bytes
  // to write() next (OpenSSL keeps the records it made and expects that retry).
  IoResult tryWrite(const uint8_t* data, std::size_t size) override;
  void shutdown() override;

 private:
  // One SSL_read or SSL_write under the lock; returns the SSL error code (0 on success).
  template <typename Op>
  int attempt(Op op, int& result);

  std::unique_ptr<SocketBinding> binding_;
  int fd_;
  SSL* ssl_;
  std::mutex sslMutex_;
  std::atomic<bool> shut_{false};
};

// The error of the last failed TLS call on this thread, or of a failed certificate check.
StreamError tlsError(SSL* ssl, int sslError);

}  // namespace platform
