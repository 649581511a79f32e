/*
 * Takes a firmware image over three command kinds and answers each through the reply callback.
 * open() resets the transfer and reads the image header from the head, unless the head is all
 * zero; data() checks each packet's block index (and, in the two-block form, both CRCs), stores
 * the blocks in image_ and asks for the next index; finish() checks the whole image's checksum;
 * complete() hands the version on to the adopt callback. The fail status and the stall limit are
 * checked before any of this, so scripts can make the device refuse or go quiet partway through.
 */
#include "SimFirmware.h"

#include <algorithm>
#include <cstring>

namespace devsim {

namespace {
constexpr uint8_t kOpenReply = 0x98;
constexpr uint8_t kDataReply = 0x99;
constexpr uint8_t kExitReply = 0x9A;
constexpr std::size_t kBlock = 16;

// CRC-16 with the reflected polynomial 0xA001 and start value 0xFFFF, the MODBUS form. It checks
// both the image body and, in the two-block form, each packet's index plus block.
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

uint16_t little16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t little32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
}  // namespace

SimFirmware::SimFirmware(Reply reply, Trace trace, Adopt adopt)
    : reply_(std::move(reply)), trace_(std::move(trace)), adopt_(std::move(adopt)) {}

// The length is clamped to leave at least one body byte: 5 becomes 17, and 2,000,000 becomes
// 1,048,576. Each version byte is split into nibbles, so high 0x12 gives bytes 4 and 5 the values
// 1 and 2.
std::vector<uint8_t> SimFirmware::makeImage(uint8_t high, uint8_t low, std::size_t length) {
  length = std::clamp<std::size_t>(length, kHeaderBytes + 1, kMaxImageBytes);
  std::vector<uint8_t> image(length, 0);
  std::memcpy(image.data(), "QVFW", 4);
  image[4] = high >> 4;
  image[5] = high & 0x0F;
  image[6] = low >> 4;
  image[7] = low & 0x0F;
  for (int i = 0; i < 4; ++i) image[8 + i] = static_cast<uint8_t>(length >> (8 * i));
  // The body comes from a linear congruential generator seeded from the version, so the same
  // version and length always give the same bytes. Bytes 14 and 15 stay zero.
  uint32_t state = 0x2545F491u ^ (static_cast<uint32_t>(high) << 8 | low);
  for (std::size_t i = kHeaderBytes; i < length; ++i) {
    state = state * 1664525u + 1013904223u;
    image[i] = static_cast<uint8_t>(state >> 24);
  }
  const uint16_t crc = crc16(image.data() + kHeaderBytes, length - kHeaderBytes);
  image[12] = static_cast<uint8_t>(crc & 0xFF);
  image[13] = static_cast<uint8_t>(crc >> 8);
  return image;
}

void SimFirmware::fail(uint8_t type, const std::string& why) {
  trace_("firmware error " + why);
  // Every refusal of this kind has a one-byte payload, status 1, whatever the reply type.
  reply_(type, {1});
}

// Every open starts the transfer over, even when it is then refused, so a fresh open after a
// failure needs no other reset.
void SimFirmware::open(const uint8_t* payload, std::size_t length) {
  open_ = false;
  written_ = false;
  packets_ = 0;
  image_.clear();
  if (failStatus_ != 0) {
    trace_("firmware open refused");
    reply_(kOpenReply, {failStatus_});
    return;
  }
  const std::size_t head = twoBlocks_ ? 32 : 16;
  if (length < head) return fail(kOpenReply, "short head");
  expected_ = 0;
  length_ = 0;
  // An image no longer than the head comes with a zero head: its header arrives with block 0.
  if (std::all_of(payload, payload + head, [](uint8_t b) { return b == 0; })) {
    open_ = true;
    trace_("firmware open, short image");
    reply_(kOpenReply, {0});
    return;
  }
  // On a bad head open_ stays false, so the packets that follow fail as "packet before open".
  if (!readHeader(payload)) return fail(kOpenReply, "bad head");
  open_ = true;
  trace_("firmware open " + std::to_string(length_) + " bytes");
  reply_(kOpenReply, {0});
}

// Accepts lengths from 17 to 1,048,576 bytes and sizes image_ to match, zero-filled. A rejected
// length leaves length_ at 0.
bool SimFirmware::readHeader(const uint8_t* header) {
  if (std::memcmp(header, "QVFW", 4) != 0) return false;
  length_ = little32(header + 8);
  if (length_ <= kHeaderBytes || length_ > kMaxImageBytes) {
    length_ = 0;
    return false;
  }
  image_.assign(length_, 0);
  return true;
}

bool SimFirmware::takeBlock(const uint8_t* at, uint16_t expected) {
  const std::size_t start = std::size_t{expected} * kBlock;
  // The last block may be partial: for a 100-byte image, block 6 starts at byte 96 and copies only
  // 4 bytes.
  const std::size_t count = std::min(kBlock, length_ - start);
  std::memcpy(image_.data() + start, at, count);
  return true;
}

void SimFirmware::data(const uint8_t* payload, std::size_t length) {
  // Packets past the limit are neither counted nor answered. With a limit of 3, the first three
  // are answered and the rest are ignored.
  if (stallAfter_ && packets_ >= *stallAfter_) {
    trace_("firmware stalled");
    return;
  }
  ++packets_;
  if (failStatus_ != 0) {
    reply_(kDataReply, {failStatus_, 0, 0});
    return;
  }
  if (!open_) return fail(kDataReply, "packet before open");
  const std::size_t size = twoBlocks_ ? 40 : 18;
  if (length < size) return fail(kDataReply, "short packet");
  // The head was all zero, so length_ is still 0. The first packet must then be block 0, and its
  // block must hold the header.
  if (length_ == 0 && (little16(payload) != 0 || !readHeader(payload + 2))) {
    return fail(kDataReply, "bad header in block 0");
  }
  // Rounded up, so a 100-byte image has 7 blocks.
  const std::size_t blocks = (length_ + kBlock - 1) / kBlock;
  if (little16(payload) != expected_) {
    return fail(kDataReply, "block " + std::to_string(little16(payload)) + " instead of " +
                                std::to_string(expected_));
  }
  // The first block's CRC covers bytes 0 to 17, its index and data. It is stored in bytes 18 and
  // 19.
  if (twoBlocks_ && little16(payload + 18) != crc16(payload, 18)) return fail(kDataReply, "crc");
  takeBlock(payload + 2, expected_);
  std::size_t next = std::size_t{expected_} + 1;
  // A packet carries a second block only while the image has one. With 7 blocks the fourth packet
  // carries block 6 alone.
  if (twoBlocks_ && next < blocks) {
    if (little16(payload + 20) != next) return fail(kDataReply, "second block index");
    if (little16(payload + 38) != crc16(payload + 20, 18)) return fail(kDataReply, "second crc");
    takeBlock(payload + 22, static_cast<uint16_t>(next));
    ++next;
  }
  if (next < blocks) {
    expected_ = static_cast<uint16_t>(next);
    // The reply names the next block wanted, little-endian, after status 0.
    reply_(kDataReply, {0, static_cast<uint8_t>(next & 0xFF), static_cast<uint8_t>(next >> 8)});
    return;
  }
  finish();
}

// open_ is cleared first, so after a checksum failure, or after success, any further packet fails
// as before open.
void SimFirmware::finish() {
  open_ = false;
  const uint16_t crc = crc16(image_.data() + kHeaderBytes, length_ - kHeaderBytes);
  // Compares against the checksum stored in the header that was received.
  if (crc != little16(image_.data() + 12)) return fail(kDataReply, "image checksum");
  written_ = true;
  trace_("firmware written");
  reply_(kDataReply, {0, 0, 0});
}

// The exit reply always goes out. The image is adopted at most once, because written_ is cleared
// before adopting.
void SimFirmware::complete() {
  reply_(kExitReply, {});
  if (!written_) {
    trace_("firmware complete without an image");
    return;
  }
  written_ = false;
  // Joins the nibbles again: parts 1 and 2 give 0x12.
  const auto high = static_cast<uint8_t>(image_[4] << 4 | (image_[5] & 0x0F));
  const auto low = static_cast<uint8_t>(image_[6] << 4 | (image_[7] & 0x0F));
  trace_("firmware complete, version " + std::to_string(image_[4]) + "." +
         std::to_string(image_[5]) + "." + std::to_string(image_[6]) + "." +
         std::to_string(image_[7]));
  adopt_(high, low);
}

}  // namespace devsim
