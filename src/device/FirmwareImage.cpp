/*
 * Builds the bytes a firmware update sends: the open command's head, each block's data packet, the
 * CRC, the size check, the choice of form and the progress figure. Form A packs two 20-byte
 * records per packet, each holding an index, a block and a CRC. Form B sends a bare index and
 * block. Blocks are kBlockBytes long and are padded past the image's end.
 */
#include "device/FirmwareImage.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace FirmwareImage {

namespace {

void putLittle16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// True when block n starts inside the image: a 33-byte image has blocks 0 to 2, since block 2
// starts at byte 32.
bool hasBlock(const std::vector<uint8_t>& image, std::size_t n) {
  return n * kBlockBytes < image.size();
}

void putBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& image, std::size_t n,
              uint8_t padding) {
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    const std::size_t at = n * kBlockBytes + i;
    // Bytes past the image's end take the padding, so every block is full length.
    out.push_back(at < image.size() ? image[at] : padding);
  }
}

// Index, block, CRC of the two: 20 bytes.
void putCheckedBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& image, std::size_t n) {
  const std::size_t start = out.size();
  putLittle16(out, static_cast<uint16_t>(n));
  putBlock(out, image, n, 0xFF);
  // The CRC covers the 18 bytes of index and block as written, and is appended low byte first.
  putLittle16(out, crc16(out.data() + start, out.size() - start));
}

}  // namespace

Form formFor(const std::optional<std::string>& model) {
  static constexpr std::array<std::string_view, 6> kAForm = {"Quorvel C4 Pro",  "Quorvel C5 Pro",
                                                             "Quorvel A5",      "Quorvel A5 Pro",
                                                             "Quorvel KP5 Pro", "Tessaly A5 AI"};
  // With no model, or any model not in the list, the form is B.
  if (model && std::find(kAForm.begin(), kAForm.end(), *model) != kAForm.end()) return Form::A;
  return Form::B;
}

uint16_t crc16(const uint8_t* data, std::size_t length) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

bool plausibleSize(std::size_t bytes) {
  return bytes > 0 && bytes <= kMaxImageBytes;
}

std::vector<uint8_t> openPayload(Form form, const std::vector<uint8_t>& image) {
  const std::size_t head = form == Form::A ? 32 : 16;
  // An image that is not longer than the head gives all zeros instead of its bytes.
  if (image.size() <= head) return std::vector<uint8_t>(head, 0);
  return std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(head));
}

std::vector<uint8_t> packet(Form form, const std::vector<uint8_t>& image, uint16_t n) {
  std::vector<uint8_t> out;
  if (form == Form::B) {
    putLittle16(out, n);
    putBlock(out, image, n, 0x00);
    return out;
  }
  putCheckedBlock(out, image, n);
  if (hasBlock(image, std::size_t{n} + 1)) {
    putCheckedBlock(out, image, std::size_t{n} + 1);
  } else {
    // When there is no following block, the packet is filled to 40 bytes with 0xFF, so A packets
    // keep one length.
    out.resize(40, 0xFF);
  }
  return out;
}

int64_t progressAfter(Form form, std::size_t imageBytes, uint16_t n) {
  if (imageBytes == 0) return 100;
  std::size_t last = n;
  // Example: form B, a 40-byte image, n 2 gives last 3, and 3*16*100/40 = 120, which the min below
  // holds at 100.
  if (form == Form::B || (std::size_t{n} + 1) * kBlockBytes < imageBytes) last = std::size_t{n} + 1;
  const auto percent = static_cast<int64_t>(last * kBlockBytes * 100 / imageBytes);
  return std::min<int64_t>(percent, 100);
}

}  // namespace FirmwareImage
