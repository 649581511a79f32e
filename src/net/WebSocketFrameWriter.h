#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes one whole, masked client frame (FIN always set: messages are never fragmented).
class WebSocketFrameWriter {
 public:
  enum Opcode : uint8_t { opText = 1, opBinary = 2, opClose = 8, opPing = 9, opPong = 10 };

  static std::vector<uint8_t> encode(uint8_t opcode, const uint8_t* payload, std::size_t size,
                                     const std::array<uint8_t, 4>& mask);
  // A close frame's payload: the code, big-endian, without a reason.
  static std::vector<uint8_t> closePayload(uint16_t code);
};
