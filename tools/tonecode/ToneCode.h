#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tone code the local service emulator recognises (docs/service-emulator.md): each UTF-8
// byte is two 48 ms tones (high nibble first) at 500 + 125 × nibble Hz, each followed by 16 ms
// of silence, 16 kHz mono. The device simulator and the tests "speak" text with it.
class ToneCode {
 public:
  static constexpr int kRate = 16000;
  static constexpr int kToneSamples = 768;
  static constexpr int kGapSamples = 256;
  static constexpr int kAmplitude = 8000;

  // PCM samples speaking the text, with leadInMs of silence before and tailMs after.
  static std::vector<int16_t> encode(const std::string& utf8, int leadInMs = 100, int tailMs = 200);
  // The same as 16-bit little-endian bytes.
  static std::vector<uint8_t> encodeBytes(const std::string& utf8, int leadInMs = 100,
                                          int tailMs = 200);
};
