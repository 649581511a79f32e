#pragma once

#include "platform/linux/SocketCalls.h"

typedef struct bio_st BIO;

namespace platform {

// A socket descriptor with the calls that move its bytes.
struct SocketBinding {
  int fd = -1;
  SocketCalls calls;
};

// An OpenSSL BIO that reads and writes through a SocketBinding, so the socket-call seam reaches
// TLS streams as well. EINTR and EAGAIN become "retry"; the BIO never closes the descriptor.
class SocketBio {
 public:
  // The binding must outlive the BIO.
  static BIO* create(SocketBinding& binding);
};

}  // namespace platform
