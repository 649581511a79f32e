#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A firmware image as the device takes it: the open command's head, the packets of 16-byte
// blocks, the progress they stand for, and the checks a downloaded image must pass.
namespace FirmwareImage {

// A: two blocks per packet, each with its CRC, 0xFF padding (the newer models).
// B: one block per packet, no checksum, zero padding.
enum class Form { A, B };

inline constexpr std::size_t kBlockBytes = 16;
// A block index is 16 bits: no block past 65535 can be asked for or written.
inline constexpr std::size_t kMaxImageBytes = 65536 * kBlockBytes;

Form formFor(const std::optional<std::string>& model);

// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF, no final XOR.
uint16_t crc16(const uint8_t* data, std::size_t length);

// Not empty and addressable by a 16-bit block index.
bool plausibleSize(std::size_t bytes);

// The open command's payload: the image's first 32 (A) or 16 (B) bytes; zeros when the image is
// not longer than that.
std::vector<uint8_t> openPayload(Form form, const std::vector<uint8_t>& image);

// The data command's payload for block n (A: blocks n and n + 1, 40 bytes; B: 18 bytes).
std::vector<uint8_t> packet(Form form, const std::vector<uint8_t>& image, uint16_t n);

// Percent of the image written once the packet for block n is sent (integer division, at most
// 100): A counts the packet's last block, B the block after n.
int64_t progressAfter(Form form, std::size_t imageBytes, uint16_t n);

}  // namespace FirmwareImage
