#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotools {

// 16-bit PCM WAV files, enough for the test tools.
struct WavFile {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved

  // False with a reason in error when the file is missing or not 16-bit PCM.
  static bool read(const std::string& path, WavFile& out, std::string& error);
  bool write(const std::string& path) const;
};

}  // namespace audiotools
