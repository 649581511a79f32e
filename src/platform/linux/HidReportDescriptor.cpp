/*
 * Walks a HID report descriptor item by item and totals, per report kind and report id, the bits
 * each Input, Output or Feature item declares. Each total is Report Size × Report Count at the
 * moment the item appears. Push and Pop save and restore those globals. At the end, largest turns
 * the biggest total of each kind into bytes. A descriptor that stops inside an item keeps the
 * totals counted so far and is marked incomplete.
 */
#include "platform/linux/HidReportDescriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace platform {

namespace {

// Item tags (prefix byte without its size bits).
constexpr uint8_t kInput = 0x80;
constexpr uint8_t kOutput = 0x90;
constexpr uint8_t kFeature = 0xB0;
constexpr uint8_t kReportSize = 0x74;
constexpr uint8_t kReportId = 0x84;
constexpr uint8_t kReportCount = 0x94;
constexpr uint8_t kPush = 0xA4;
constexpr uint8_t kPop = 0xB4;
constexpr uint8_t kLongItem = 0xFE;

// Pushes beyond this depth are ignored, as is a Pop on an empty stack.
constexpr std::size_t kMaxStack = 16;
constexpr uint64_t kMaxBits = uint64_t{1} << 24;  // far beyond any real report; stops overflow

struct Globals {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint32_t reportId = 0;
};

// Little-endian and unsigned; a zero-size item gives 0. Example: bytes 0x08 0x01 give 0x0108.
uint32_t itemValue(const uint8_t* data, std::size_t size) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
  return value;
}

// Example: input totals {1: 64 bits, 2: 20 bits}, numbered, give 64 bits → 8 bytes, plus 1 for the
// id byte = 9. A kind with no bits gives 0 even when numbered.
uint32_t largest(const std::map<uint32_t, uint64_t>& bitsById, bool numbered) {
  uint64_t bits = 0;
  for (const auto& [id, total] : bitsById) bits = std::max(bits, total);
  if (bits == 0) return 0;
  return static_cast<uint32_t>((bits + 7) / 8 + (numbered ? 1 : 0));
}

}  // namespace

HidReportSizes HidReportDescriptor::parse(const uint8_t* data, std::size_t length) {
  HidReportSizes sizes;
  Globals globals;
  std::vector<Globals> stack;
  std::array<std::map<uint32_t, uint64_t>, 3> bits;  // input, output, feature
  std::size_t at = 0;
  while (at < length) {
    const uint8_t prefix = data[at];
    if (prefix == kLongItem) {
      // A long item needs its size byte after the prefix.
      if (at + 1 >= length) {
        sizes.complete = false;
        break;
      }
      // Layout: prefix, data-size byte, tag byte, then the data, hence 3 plus the size. If this
      // overshoots the end, the loop condition ends the walk.
      at += 3 + std::size_t{data[at + 1]};
      if (at > length) sizes.complete = false;
      continue;
    }
    // Size code 3 means four data bytes; codes 0 to 2 are the byte counts themselves.
    const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
    if (at + 1 + size > length) {
      sizes.complete = false;
      break;
    }
    const uint32_t value = itemValue(data + at + 1, size);
    at += 1 + size;
    // Clearing the two size bits leaves tag and type, matching the constants above.
    const uint8_t tag = prefix & 0xFC;
    int kind = -1;
    switch (tag) {
      case kReportSize:
        globals.reportSize = value;
        break;
      case kReportCount:
        globals.reportCount = value;
        break;
      case kReportId:
        globals.reportId = value;
        // Set by any Report ID item, even one later undone by Pop. Items before the first Report
        // ID are counted under id 0.
        sizes.numbered = true;
        break;
      case kPush:
        if (stack.size() < kMaxStack) stack.push_back(globals);
        break;
      case kPop:
        if (!stack.empty()) {
          globals = stack.back();
          stack.pop_back();
        }
        break;
      case kInput:
        kind = 0;
        break;
      case kOutput:
        kind = 1;
        break;
      case kFeature:
        kind = 2;
        break;
      default:
        break;
    }
    if (kind >= 0) {
      // operator[] creates a missing total at zero.
      uint64_t& total = bits[static_cast<std::size_t>(kind)][globals.reportId];
      total = std::min(kMaxBits, total + uint64_t{globals.reportSize} * globals.reportCount);
    }
  }
  sizes.maxInputReportSize = largest(bits[0], sizes.numbered);
  sizes.maxOutputReportSize = largest(bits[1], sizes.numbered);
  sizes.maxFeatureReportSize = largest(bits[2], sizes.numbered);
  return sizes;
}

}  // namespace platform
