/*
 * Opens TCP connections, optionally wrapped in TLS, for a blocking caller that can cancel through
 * an atomic flag. open resolves the host, tries each address in turn with a non-blocking connect,
 * and either returns a PosixStream or hands the socket to startTls. startTls drives the OpenSSL
 * handshake over a SocketBio. Every wait goes through waitWithDeadline, which polls in short
 * slices until the socket is ready, the flag is set or timeoutMs_ passes. Failures fill the
 * caller's StreamError and close the socket.
 */
#include "platform/linux/LinuxStreamConnector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/linux/PosixStream.h"
#include "platform/linux/SocketBio.h"
#include "platform/linux/TlsStream.h"

namespace platform {
namespace {

// Upper bound, in milliseconds, on how late a cancel is noticed during a wait.
constexpr int kSliceMs = 100;

bool isAddressLiteral(const std::string& host) {
  // in6_addr is large enough to hold either family's result.
  in6_addr buffer{};
  return inet_pton(AF_INET, host.c_str(), &buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &buffer) == 1;
}

StreamError cancelledError() {
  return {"posix", ECANCELED, "connection attempt cancelled"};
}

}  // namespace

LinuxStreamConnector::LinuxStreamConnector(TlsTrust trust, SocketCalls calls, int timeoutMs)
    : trust_(std::move(trust)), calls_(std::move(calls)), timeoutMs_(timeoutMs) {
  // Nothing throws here: contextError_ keeps the last setup failure, and startTls refuses every
  // session while it is set. Plain TCP is unaffected.
  context_ = SSL_CTX_new(TLS_client_method());
  if (!context_) {
    contextError_ = "cannot create TLS context";
    return;
  }
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  if (trust_.systemStore && SSL_CTX_set_default_verify_paths(context_) != 1) {
    contextError_ = "cannot load the system trust store";
  }
  if (!trust_.extraCaFile.empty() &&
      SSL_CTX_load_verify_locations(context_, trust_.extraCaFile.c_str(), nullptr) != 1) {
    contextError_ = "cannot load CA file " + trust_.extraCaFile;
  }
  // Leaves the thread's OpenSSL error queue empty after any setup failure.
  ERR_clear_error();
}

LinuxStreamConnector::~LinuxStreamConnector() {
  SSL_CTX_free(context_);
}

std::unique_ptr<ByteStream> LinuxStreamConnector::open(const StreamEndpoint& endpoint,
                                                       const std::atomic<bool>& cancelled,
                                                       StreamError& error) {
  int fd = connectTcp(endpoint, cancelled, error);
  if (fd < 0) return nullptr;
  // The PosixStream takes ownership of fd.
  if (!endpoint.tls) return std::make_unique<PosixStream>(fd, calls_);
  return startTls(fd, endpoint.host, cancelled, error);
}

int LinuxStreamConnector::connectTcp(const StreamEndpoint& endpoint,
                                     const std::atomic<bool>& cancelled, StreamError& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(endpoint.port);
  int status = getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    error = {"resolver", status, gai_strerror(status)};
    return -1;
  }
  int fd = -1;
  // Stops at the first address that connects. The error left is the last address's; for example,
  // two refusing addresses leave the second one's ECONNREFUSED.
  for (addrinfo* entry = found; entry && fd < 0 && !cancelled; entry = entry->ai_next) {
    fd = connectAddress(entry->ai_addr, entry->ai_addrlen, entry->ai_family, cancelled, error);
  }
  freeaddrinfo(found);
  // Cancellation replaces whatever error the last attempt left.
  if (fd < 0 && cancelled) error = cancelledError();
  return fd;
}

int LinuxStreamConnector::connectAddress(const void* address, unsigned length, int family,
                                         const std::atomic<bool>& cancelled, StreamError& error) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = posixError(errno);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small frames go out at once
  int status = 0;
  // Retries if a signal interrupts the call.
  do {
    status = calls_.connect(fd, static_cast<const sockaddr*>(address), length);
  } while (status != 0 && errno == EINTR);
  // A non-blocking connect normally reports EINPROGRESS. Writability means it finished, and
  // SO_ERROR tells whether it succeeded.
  if (status != 0 && errno == EINPROGRESS) {
    if (!waitWithDeadline(fd, POLLOUT, cancelled)) {
      error = cancelled ? cancelledError() : posixError(ETIMEDOUT);
      ::close(fd);
      return -1;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size);
    status = pending == 0 ? 0 : -1;
    // errno carries the pending error so the shared failure path below reports it.
    errno = pending;
  }
  if (status != 0) {
    error = posixError(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<ByteStream> LinuxStreamConnector::startTls(int fd, const std::string& host,
                                                           const std::atomic<bool>& cancelled,
                                                           StreamError& error) {
  SSL* ssl = context_ && contextError_.empty() ? SSL_new(context_) : nullptr;
  // Kept on the heap so it keeps its address when ownership moves into the TlsStream.
  auto binding = std::make_unique<SocketBinding>(SocketBinding{fd, calls_});
  BIO* bio = ssl ? SocketBio::create(*binding) : nullptr;
  if (!bio) {
    error = {"tls", 0, contextError_.empty() ? "cannot create TLS session" : contextError_};
    SSL_free(ssl);
    ::close(fd);
    return nullptr;
  }
  // The SSL object takes ownership of the BIO for both directions, so SSL_free releases it.
  SSL_set_bio(ssl, bio, bio);
  // A write that could not finish on the caller's thread is finished by the write queue's
  // thread from the same bytes, which may have moved with the frame that holds them.
  SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // An address literal is checked against the certificate's IP entries and sends no SNI name. A
  // host name gets SNI and host-name checking.
  if (isAddressLiteral(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    // SNI; the OpenSSL macro for this expands to a C cast.
    SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
             const_cast<char*>(host.c_str()));
    SSL_set1_host(ssl, host.c_str());
  }
  for (;;) {
    // Cleared so that SSL_get_error judges only this call.
    ERR_clear_error();
    errno = 0;
    int result = SSL_connect(ssl);
    if (result == 1) return std::make_unique<TlsStream>(std::move(binding), ssl);
    int sslError = SSL_get_error(ssl, result);
    // A want-read or want-write result becomes a poll event. Any other result is a failure
    // reported from the SSL error.
    short events = sslError == SSL_ERROR_WANT_READ    ? POLLIN
                   : sslError == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                      : 0;
    // Each handshake round gets its own full deadline.
    if (events == 0 || !waitWithDeadline(fd, events, cancelled)) {
      error = events != 0 ? (cancelled ? cancelledError() : posixError(ETIMEDOUT))
                          : tlsError(ssl, sslError);
      SSL_free(ssl);
      ::close(fd);
      return nullptr;
    }
  }
}

bool LinuxStreamConnector::waitWithDeadline(int fd, short events,
                                            const std::atomic<bool>& cancelled) {
  // The deadline runs from this call, not from the start of open.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  while (!cancelled && std::chrono::steady_clock::now() < deadline) {
    if (waitForSocket(fd, events, kSliceMs)) return true;
  }
  return false;
}

}  // namespace platform
