#include "net/WebSocketFrameWriter.h"

#include <cstring>

namespace {

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

}  // namespace

std::vector<uint8_t> WebSocketFrameWriter::encode(uint8_t opcode, const uint8_t* payload,
                                                  std::size_t size,
                                                  const std::array<uint8_t, 4>& mask) {
  std::vector<uint8_t> frame;
  frame.reserve(size + 14);
  frame.push_back(static_cast<uint8_t>(0x80 | (opcode & 0x0F)));
  if (size <= 125) {
    frame.push_back(static_cast<uint8_t>(0x80 | size));
  } else if (size <= 0xFFFF) {
    frame.push_back(0x80 | 126);
    appendBigEndian(frame, size, 2);
  } else {
    frame.push_back(0x80 | 127);
    appendBigEndian(frame, size, 8);
  }
  frame.insert(frame.end(), mask.begin(), mask.end());
  std::size_t start = frame.size();
  frame.resize(start + size);
  uint8_t* out = frame.data() + start;
  // Copy and mask eight bytes at a time; eight is a multiple of the mask's period.
  uint8_t doubled[8];
  std::memcpy(doubled, mask.data(), 4);
  std::memcpy(doubled + 4, mask.data(), 4);
  uint64_t wideMask = 0;
  std::memcpy(&wideMask, doubled, 8);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, payload + i, 8);
    word ^= wideMask;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < size; ++i) out[i] = payload[i] ^ mask[i & 3];
  return frame;
}

std::vector<uint8_t> WebSocketFrameWriter::closePayload(uint16_t code) {
  return {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
}
