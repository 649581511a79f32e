#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes one whole, masked client frame (FIN always set: messages are never fragmented).
class WebSocketFrameWriter {
 public:
  enum Opcode : uint8_t { opText = 1, opBinary = 2, opClose = 8, opPing = 9, opPong = 10 };

  static constexpr std::size_t kMaxHeaderSize = 14;

  static std::vector<uint8_t> encode(uint8_t opcode, const uint8_t* payload, std::size_t size,
                                     const std::array<uint8_t, 4>& mask);
  // The header alone (mask key included) into out; returns its size. With maskInPlace() it
  // lets a large payload go out without being copied into a frame.
  static std::size_t encodeHeader(uint8_t opcode, std::size_t size,
                                  const std::array<uint8_t, 4>& mask,
                                  std::array<uint8_t, kMaxHeaderSize>& out);
  // Masks size bytes of from into to (which may be from).
  static void mask(const uint8_t* from, uint8_t* to, std::size_t size,
                   const std::array<uint8_t, 4>& mask);
  // A close frame's payload: the code, big-endian, without a reason.
  static std::vector<uint8_t> closePayload(uint16_t code);
};
