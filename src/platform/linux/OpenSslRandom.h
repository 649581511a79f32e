#pragma once

#include "platform/SecureRandom.h"

namespace platform {

// RAND_bytes from OpenSSL's default (system-seeded) generator.
class OpenSslRandom final : public SecureRandom {
 public:
  bool fill(uint8_t* data, std::size_t size) override;
};

}  // namespace platform
