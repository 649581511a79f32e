/*
 * Turns text into 16 kHz samples, one tone per nibble, with silence before and after. Each byte
 * gives two tones of 768 samples, each followed by 256 zero samples, so 2048 samples or 128 ms per
 * byte. encodeBytes writes the same samples as 16-bit little-endian bytes.
 */
#include "ToneCode.h"

#include <algorithm>
#include <cmath>

std::vector<int16_t> ToneCode::encode(const std::string& utf8, int leadInMs, int tailMs) {
  // With the default 100 ms lead-in this is 1600 zero samples, computed in integer arithmetic.
  std::vector<int16_t> samples(static_cast<std::size_t>(kRate * leadInMs / 1000), 0);
  for (unsigned char byte : utf8) {
    for (int nibble : {byte >> 4, byte & 0x0F}) {
      // Nibble 0 gives 500 Hz and nibble 15 gives 2375 Hz, so byte 0x41 is a 1000 Hz tone and then
      // a 625 Hz one.
      const double step = 2.0 * M_PI * (500.0 + 125.0 * nibble) / kRate;
      for (int i = 0; i < kToneSamples; ++i) {
        // The same short fade as the emulator's encoder keeps the tone inside its band.
        const double fade = std::min({1.0, i / 64.0, (kToneSamples - 1 - i) / 64.0});
        samples.push_back(static_cast<int16_t>(kAmplitude * fade * std::sin(step * i)));
      }
      samples.insert(samples.end(), kGapSamples, 0);
    }
  }
  samples.insert(samples.end(), static_cast<std::size_t>(kRate * tailMs / 1000), 0);
  return samples;
}

std::vector<uint8_t> ToneCode::encodeBytes(const std::string& utf8, int leadInMs, int tailMs) {
  const std::vector<int16_t> samples = encode(utf8, leadInMs, tailMs);
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    const auto u = static_cast<uint16_t>(s);
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}
