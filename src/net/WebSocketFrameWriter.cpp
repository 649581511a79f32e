/*
 * Builds client frames: encodeHeader writes the FIN bit, opcode, mask bit, length and mask key;
 * mask XORs the payload with the key; encode puts both into one buffer.
 */
#include "net/WebSocketFrameWriter.h"

#include <cstring>

std::size_t WebSocketFrameWriter::encodeHeader(uint8_t opcode, std::size_t size,
                                               const std::array<uint8_t, 4>& mask,
                                               std::array<uint8_t, kMaxHeaderSize>& out) {
  std::size_t at = 0;
  out[at++] = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
  int lengthBytes = 0;
  // Up to 125 bytes, the length goes inline; up to 65535, as 126 plus two bytes; otherwise as 127
  // plus eight. Example: 300 gives 0xFE, 0x01, 0x2C and an 8-byte header with the key. The longest
  // header is 2 + 8 + 4 = 14 bytes.
  if (size <= 125) {
    out[at++] = static_cast<uint8_t>(0x80 | size);
  } else if (size <= 0xFFFF) {
    out[at++] = 0x80 | 126;
    lengthBytes = 2;
  } else {
    out[at++] = 0x80 | 127;
    lengthBytes = 8;
  }
  // With lengthBytes 0, the loop starts at shift -8 and writes nothing.
  for (int shift = (lengthBytes - 1) * 8; shift >= 0; shift -= 8) {
    out[at++] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> shift);
  }
  std::memcpy(out.data() + at, mask.data(), mask.size());
  return at + mask.size();
}

void WebSocketFrameWriter::mask(const uint8_t* from, uint8_t* to, std::size_t size,
                                const std::array<uint8_t, 4>& mask) {
  // Eight bytes at a time; eight is a multiple of the mask's period.
  uint8_t doubled[8];
  std::memcpy(doubled, mask.data(), 4);
  std::memcpy(doubled + 4, mask.data(), 4);
  uint64_t wideMask = 0;
  // The key and each word are copied in memory order, so the XOR pairs each byte with the same key
  // byte on either endianness.
  std::memcpy(&wideMask, doubled, 8);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, from + i, 8);
    word ^= wideMask;
    std::memcpy(to + i, &word, 8);
  }
  // i is a multiple of 8 here, so i & 3 keeps the key in step with the word loop.
  for (; i < size; ++i) to[i] = from[i] ^ mask[i & 3];
}

std::vector<uint8_t> WebSocketFrameWriter::encode(uint8_t opcode, const uint8_t* payload,
                                                  std::size_t size,
                                                  const std::array<uint8_t, 4>& mask) {
  std::array<uint8_t, kMaxHeaderSize> header{};
  const std::size_t headerSize = encodeHeader(opcode, size, mask, header);
  std::vector<uint8_t> frame(headerSize + size);
  std::memcpy(frame.data(), header.data(), headerSize);
  WebSocketFrameWriter::mask(payload, frame.data() + headerSize, size, mask);
  return frame;
}

std::vector<uint8_t> WebSocketFrameWriter::closePayload(uint16_t code) {
  return {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
}
