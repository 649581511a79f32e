/*
 * Reads and writes WAV files of 16-bit PCM held as channels, sampleRate and interleaved samples.
 * read loads the whole file, walks the RIFF chunks after the 12-byte header, takes the format from
 * "fmt " and returns at the first "data" chunk after it. write emits the 44-byte canonical header
 * followed by the samples. All fields are little-endian through le16/le32 and put16/put32.
 */
#include "WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace audiotools {

namespace {

uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

bool WavFile::read(const std::string& path, WavFile& out, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a WAV file";
    return false;
  }
  bool haveFormat = false;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint32_t size = le32(bytes.data() + pos + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = bytes.size() - body;
    // Sizes are clamped to the bytes left, so a truncated file still yields the samples present.
    const std::size_t length = size < available ? size : available;
    if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && length >= 16) {
      const uint16_t format = le16(bytes.data() + body);
      // These are stored before the format check, so out can be partly filled when read fails.
      out.channels = le16(bytes.data() + body + 2);
      out.sampleRate = static_cast<int>(le32(bytes.data() + body + 4));
      const uint16_t bitsPerSample = le16(bytes.data() + body + 14);
      // Format 1 is plain PCM and 0xFFFE the extensible tag; either passes only at 16 bits per
      // sample.
      if ((format != 1 && format != 0xFFFE) || bitsPerSample != 16) {
        error = path + " is not 16-bit PCM";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
      // A data chunk before any fmt chunk ends the walk with the no-data error.
      if (!haveFormat) break;
      // An odd final byte is dropped; channels stay interleaved as stored.
      out.samples.resize(length / 2);
      for (std::size_t i = 0; i < out.samples.size(); ++i) {
        out.samples[i] = static_cast<int16_t>(le16(bytes.data() + body + 2 * i));
      }
      return true;
    }
    // RIFF pads odd-sized chunks with one byte, so a 15-byte chunk moves pos on by 24.
    pos = body + length + (length & 1);
  }
  error = path + " has no 16-bit PCM data";
  return false;
}

// For one channel at 16000 Hz and 100 samples, the data size is 200, the RIFF size 236, the byte
// rate 32000 and the block align 2. Returns the stream state after the write.
bool WavFile::write(const std::string& path) const {
  std::string out = "RIFF";
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, static_cast<uint16_t>(channels));
  put32(out, static_cast<uint32_t>(sampleRate));
  put32(out, static_cast<uint32_t>(sampleRate * channels * 2));
  put16(out, static_cast<uint16_t>(channels * 2));
  put16(out, 16);
  out += "data";
  put32(out, dataBytes);
  for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace audiotools
