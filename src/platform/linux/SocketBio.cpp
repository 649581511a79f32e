/*
 * Makes OpenSSL BIOs that read and write through a SocketBinding's recv and send functions instead
 * of the descriptor itself. One BIO_METHOD is built on first use and shared by every BIO. Each BIO
 * keeps a pointer to its binding as its data.
 */
#include "platform/linux/SocketBio.h"

#include <openssl/bio.h>

#include <cerrno>

namespace platform {
namespace {

bool isTransient(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

int bioRead(BIO* bio, char* data, int size) {
  auto* binding = static_cast<SocketBinding*>(BIO_get_data(bio));
  // Clears the flags before each call, so a retry flag from an earlier call cannot make an end or
  // a hard error look retryable.
  BIO_clear_retry_flags(bio);
  ssize_t n = binding->calls.recv(binding->fd, data, static_cast<std::size_t>(size), 0);
  // A transient errno sets the retry flag, which SSL_get_error reports as a read or write that
  // must be tried again.
  if (n < 0 && isTransient(errno)) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

int bioWrite(BIO* bio, const char* data, int size) {
  auto* binding = static_cast<SocketBinding*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  ssize_t n = binding->calls.send(binding->fd, data, static_cast<std::size_t>(size));
  if (n < 0 && isTransient(errno)) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

long bioControl(BIO*, int command, long, void*) {
  // Flush reports success because nothing is buffered here. Every other control command returns 0.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO* bio) {
  // Marked initialised at once, since the binding is attached right after creation.
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* method() {
  static BIO_METHOD* shared = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket calls");
    BIO_meth_set_read(made, bioRead);
    BIO_meth_set_write(made, bioWrite);
    BIO_meth_set_ctrl(made, bioControl);
    BIO_meth_set_create(made, bioCreate);
    return made;
  }();
  return shared;
}

}  // namespace

BIO* SocketBio::create(SocketBinding& binding) {
  BIO* bio = BIO_new(method());
  if (bio) BIO_set_data(bio, &binding);
  return bio;
}

}  // namespace platform
