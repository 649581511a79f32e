/*
 * Fills a buffer from RAND_bytes in chunks of at most INT_MAX bytes, since RAND_bytes takes an int
 * count. Fails if any chunk fails.
 */
#include "platform/linux/OpenSslRandom.h"

#include <openssl/rand.h>

#include <climits>

namespace platform {

bool OpenSslRandom::fill(uint8_t* data, std::size_t size) {
  while (size > 0) {
    int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (RAND_bytes(data, chunk) != 1) return false;
    data += chunk;
    size -= static_cast<std::size_t>(chunk);
  }
  return true;
}

}  // namespace platform
