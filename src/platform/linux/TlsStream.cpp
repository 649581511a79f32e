/*
 * Carries bytes over an established OpenSSL session. Each read or write makes one SSL call under
 * sslMutex_ through attempt. On WANT_READ or WANT_WRITE it waits for the socket outside the lock
 * and tries again, so a blocked reader does not stall a writer. tryWrite makes a single attempt
 * and reports 0 bytes instead of waiting. shutdown sets shut_ and shuts the socket, which wakes
 * any poll so the loops end.
 */
#include "platform/linux/TlsStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/linux/PosixStream.h"

namespace platform {

// Order of checks: a failed certificate check comes first, then an OS error behind
// SSL_ERROR_SYSCALL, then the OpenSSL error queue.
StreamError tlsError(SSL* ssl, int sslError) {
  if (ssl) {
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      return {
          "tls", static_cast<int>(verify),
          std::string("certificate verification failed: ") + X509_verify_cert_error_string(verify)};
    }
  }
  // A syscall error with errno still 0 falls through to the queue, where it shows up as the
  // default "TLS failure" text.
  if (sslError == SSL_ERROR_SYSCALL && errno != 0) return posixError(errno);
  unsigned long code = ERR_get_error();
  // Drops any further queued entries, so later calls on this thread do not report them.
  ERR_clear_error();
  char text[256] = "TLS failure";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  // Masking with INT_MAX keeps the code a non-negative int.
  return {"tls", static_cast<int>(code & INT_MAX), text};
}

TlsStream::TlsStream(std::unique_ptr<SocketBinding> binding, SSL* ssl)
    : binding_(std::move(binding)), fd_(binding_->fd), ssl_(ssl) {}

TlsStream::~TlsStream() {
  // Frees the SSL object together with its BIO. The descriptor is closed separately, because the
  // BIO never closes it.
  SSL_free(ssl_);
  ::close(fd_);
}

template <typename Op>
int TlsStream::attempt(Op op, int& result) {
  std::lock_guard lock(sslMutex_);
  // Clearing the queue and errno first means SSL_get_error and tlsError see only this call's
  // errors.
  ERR_clear_error();
  errno = 0;
  result = op();
  return result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
}

IoResult TlsStream::read(uint8_t* data, std::size_t size) {
  // Requests larger than INT_MAX are cut to INT_MAX, so the caller gets a partial count back.
  int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  for (;;) {
    if (shut_) return IoResult::ended();
    int n = 0;
    int error = attempt([&] { return SSL_read(ssl_, data, chunk); }, n);
    switch (error) {
      case SSL_ERROR_NONE:
        return IoResult::bytes(static_cast<std::size_t>(n));
      case SSL_ERROR_WANT_READ:
        // Waits with no time limit; shutdown() shutting the socket is what ends such a wait.
        waitForSocket(fd_, POLLIN, -1);
        continue;
      case SSL_ERROR_WANT_WRITE:
        waitForSocket(fd_, POLLOUT, -1);
        continue;
      case SSL_ERROR_ZERO_RETURN:
        return IoResult::ended();
      default:
        // An error after shutdown is the expected result of closing the socket, so it is reported
        // as a plain end.
        if (shut_) return IoResult::ended();
        return IoResult::failed(tlsError(nullptr, error));
    }
  }
}

IoResult TlsStream::write(const uint8_t* data, std::size_t size) {
  int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  for (;;) {
    // Writing after shutdown fails like writing to a closed pipe.
    if (shut_) return IoResult::failed(posixError(EPIPE));
    int n = 0;
    int error = attempt([&] { return SSL_write(ssl_, data, chunk); }, n);
    switch (error) {
      case SSL_ERROR_NONE:
        return IoResult::bytes(static_cast<std::size_t>(n));
      case SSL_ERROR_WANT_READ:
        waitForSocket(fd_, POLLIN, -1);
        continue;
      case SSL_ERROR_WANT_WRITE:
        waitForSocket(fd_, POLLOUT, -1);
        continue;
      default:
        return IoResult::failed(tlsError(nullptr, error));
    }
  }
}

IoResult TlsStream::tryWrite(const uint8_t* data, std::size_t size) {
  if (shut_) return IoResult::failed(posixError(EPIPE));
  int n = 0;
  int error = attempt(
      [&] { return SSL_write(ssl_, data, size > INT_MAX ? INT_MAX : static_cast<int>(size)); }, n);
  switch (error) {
    case SSL_ERROR_NONE:
      return IoResult::bytes(static_cast<std::size_t>(n));
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      // Zero bytes means not finished; the caller must then pass the same bytes to write().
      return IoResult::bytes(0);
    default:
      return IoResult::failed(tlsError(nullptr, error));
  }
}

void TlsStream::shutdown() {
  shut_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace platform
