/*
 * Checks a byte run for strict UTF-8: isValid steps over ASCII bytes itself and hands every other
 * byte to sequenceLength, which returns how far to advance, or 0 to reject the whole run. An empty
 * run is valid.
 */
#include "net/Utf8Validator.h"

namespace {

bool isContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// Length of the sequence starting at data[0] when it is well formed, else 0.
std::size_t sequenceLength(const uint8_t* data, std::size_t left) {
  uint8_t lead = data[0];
  if (lead < 0x80) return 1;
  // Leads 0x80 to 0xC1 get length 0: 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could
  // only start overlong two-byte forms.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || length > left) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(data[i])) return 0;
  }
  uint8_t second = data[1];
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
  return length;
}

}  // namespace

bool Utf8Validator::isValid(const uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = sequenceLength(data + i, size - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
