#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteStream.h"

namespace platform {

struct StreamEndpoint {
  std::string host;  // name or address literal, without brackets
  uint16_t port = 0;
  bool tls = false;  // certificate and host-name verification are always on
};

// Opens byte streams. The connection attempt (name look-up, TCP, TLS handshake) blocks the
// calling thread; it gives up early once cancelled becomes true.
class StreamConnector {
 public:
  virtual ~StreamConnector() = default;
  virtual std::unique_ptr<ByteStream> open(const StreamEndpoint& endpoint,
                                           const std::atomic<bool>& cancelled,
                                           StreamError& error) = 0;
};

}  // namespace platform
