#pragma once

#include "platform/StreamConnector.h"

namespace platform {

// Whether a TCP connection to a loopback address literal is refused at once. On loopback the
// kernel answers a connection attempt inside the connect call, so asking costs no thread and no
// wait; the caller may skip a real attempt when nobody listens. False when it cannot tell (a
// host name, another address, an answer that is not immediate): then the caller just connects.
bool loopbackRefuses(const StreamEndpoint& endpoint);

}  // namespace platform
