#include "audio/SbcDecoder.h"

#include <algorithm>
#include <cstring>

#include "audio/SbcBitAllocation.h"

namespace audio {

namespace {

// Synthesis matrix cos((i + 0.5)(k + M/2)pi/M) in Q16, truncated (cos(pi/4) is 46340). Only the
// rows the decoder multiplies are listed; the others are copies or negations of these.
constexpr int32_t kMatrix8[8][8] = {
    {46340, -46340, -46340, 46340, 46340, -46340, -46340, 46340},      // k = 0
    {36409, -64276, 12785, 54491, -54491, -12785, 64276, -36409},      // k = 1
    {25079, -60547, 60547, -25079, -25079, 60547, -60547, 25079},      // k = 2
    {12785, -36409, 54491, -64276, 64276, -54491, 36409, -12785},      // k = 3
    {-54491, 12785, 64276, 36409, -36409, -64276, -12785, 54491},      // k = 9
    {-60547, -25079, 25079, 60547, 60547, 25079, -25079, -60547},      // k = 10
    {-64276, -54491, -36409, -12785, 12785, 36409, 54491, 64276},      // k = 11
    {-65536, -65536, -65536, -65536, -65536, -65536, -65536, -65536},  // k = 12
};
constexpr int32_t kMatrix4[4][4] = {
    {46340, -46340, -46340, 46340},    // k = 0
    {25079, -60547, 60547, -25079},    // k = 1
    {-60547, -25079, 25079, 60547},    // k = 5
    {-65536, -65536, -65536, -65536},  // k = 6
};

// Prototype window times -M in Q14, as the standard prints it: for 4 subbands that includes the
// sign of tap 32, which differs from the mirror image of tap 8 and which encoders share. Matrixed
// values are kept with 3 fraction bits (>> 13) and windowed sums are shifted right by 16, so with
// the reconstruction's scale (half the textbook one) the output level equals a standard decoder's.
constexpr int32_t kWindow8[80] = {
    0,      -21,    -45,    -73,    -108,   -149,   -194,   -234,   -264,   -276,   -261,   -212,
    -118,   23,     216,    458,    -742,   -1052,  -1371,  -1671,  -1921,  -2085,  -2126,  -2008,
    -1696,  -1161,  -383,   644,    1919,   3422,   5122,   6971,   -8913,  -10877, -12789, -14575,
    -16157, -17467, -18449, -19057, -19262, -19057, -18449, -17467, -16157, -14575, -12789, -10877,
    8913,   6971,   5122,   3422,   1919,   644,    -383,   -1161,  -1696,  -2008,  -2126,  -2085,
    -1921,  -1671,  -1371,  -1052,  742,    458,    216,    23,     -118,   -212,   -261,   -276,
    -264,   -234,   -194,   -149,   -108,   -73,    -45,    -21,
};
constexpr int32_t kWindow4[40] = {
    0,      -35,    -98,    -179,   -251, -255, -122,  201,    -715,   -1339,
    -1892,  -2110,  -1696,  -402,   1889, 5089, -8886, -12779, -16164, -18470,
    -19288, -18470, -16164, -12779, 8886, 5089, 1889,  -402,   -1696,  -2110,
    -1892,  -1339,  715,    201,    -122, -255, -251,  -179,   -98,    -35,
};

constexpr int kMatrixShift = 13;

// Most significant bit first; past the end it yields zeros rather than reading on.
class BitReader {
 public:
  BitReader(const uint8_t* data, std::size_t length) : next_(data), end_(data + length) {}

  void skip(std::size_t bytes) { next_ += std::min<std::size_t>(bytes, end_ - next_); }

  uint32_t read(int count) {
    if (count_ < count) refill();
    count_ -= count;
    return static_cast<uint32_t>(cache_ >> count_) & ((1u << count) - 1u);
  }

 private:
  void refill() {
    while (count_ <= 56) {
      cache_ = (cache_ << 8) | (next_ < end_ ? *next_++ : 0u);
      count_ += 8;
    }
  }

  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t cache_ = 0;
  int count_ = 0;
};

int32_t dot(const int32_t* row, const int32_t* samples, int count) {
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<int64_t>(row[i]) * samples[i];
  return static_cast<int32_t>(sum >> kMatrixShift);
}

// Only bits 16..31 of the windowed sum reach the output, so wrapping 32-bit arithmetic gives the
// same samples as a wide sum would, without overflow on hostile input.
int16_t lowBitsOfWindowedSum(uint32_t sum) {
  return static_cast<int16_t>(static_cast<uint16_t>(sum >> 16));
}

}  // namespace

SbcDecoder::SbcDecoder() {
  reset();
}

void SbcDecoder::reset() {
  info_ = SbcFrameInfo{};
  scaleFactors_ = {};
  bits_ = {};
  join_ = 0;
  std::memset(history_, 0, sizeof(history_));
  std::memset(pcm_, 0, sizeof(pcm_));
  for (auto& offsets : offset_) {
    for (int k = 0; k < 2 * kSbcMaxSubbands; ++k) offsets[k] = (k + 1) * kHistoryTaps;
  }
}

int SbcDecoder::decode(const uint8_t* frame, std::size_t length) {
  if (length == 0) return kFrameTooShort;
  if (frame[0] != kVariantSyncWord && frame[0] != kStandardSyncWord) return kBadSyncWord;
  if (length < 4) return kFrameTooShort;
  parseHeader(frame);
  if (info_.bitpool > info_.maxBitpool()) return kBitpoolTooLarge;
  if (length < info_.frameLength()) return kFrameTooShort;
  readBlocks(frame, length);
  return 0;
}

void SbcDecoder::parseHeader(const uint8_t* frame) {
  SbcFrameInfo info;
  if (frame[0] == kVariantSyncWord && frame[1] == 0 && frame[2] == 0) {
    // The devices' fixed setting.
    info.frequencyIndex = 0;
    info.blocks = kVariantBlocks;
    info.channelMode = SbcChannelMode::Mono;
    info.allocation = SbcAllocation::Loudness;
    info.subbands = 8;
    info.bitpool = 26;
  } else {
    const uint8_t h = frame[1];
    info.frequencyIndex = h >> 6;
    info.blocks = frame[0] == kVariantSyncWord ? kVariantBlocks : 4 * (((h >> 4) & 3) + 1);
    info.channelMode = static_cast<SbcChannelMode>((h >> 2) & 3);
    info.allocation = static_cast<SbcAllocation>((h >> 1) & 1);
    info.subbands = (h & 1) ? 8 : 4;
    info.bitpool = frame[2];
  }
  info.channels = info.channelMode == SbcChannelMode::Mono ? 1 : 2;
  info_ = info;
}

void SbcDecoder::readBlocks(const uint8_t* frame, std::size_t length) {
  const int subbands = info_.subbands;
  const int channels = info_.channels;
  BitReader reader(frame, length);
  reader.skip(4);  // header and CRC, which is not checked

  join_ = 0;
  if (info_.channelMode == SbcChannelMode::JointStereo) {
    // One bit per subband, the last one unused.
    const uint32_t bits = reader.read(subbands);
    for (int sb = 0; sb < subbands - 1; ++sb) {
      if (bits & (1u << (subbands - 1 - sb))) join_ |= static_cast<uint8_t>(1u << sb);
    }
  }
  for (int ch = 0; ch < channels; ++ch) {
    for (int sb = 0; sb < subbands; ++sb)
      scaleFactors_[ch][sb] = static_cast<uint8_t>(reader.read(4));
  }
  SbcBitAllocation::compute(info_, scaleFactors_, bits_);

  uint32_t levels[kSbcMaxChannels][kSbcMaxSubbands];
  for (int ch = 0; ch < channels; ++ch) {
    for (int sb = 0; sb < subbands; ++sb) levels[ch][sb] = (1u << bits_[ch][sb]) - 1u;
  }

  int32_t samples[kSbcMaxChannels][kSbcMaxSubbands];
  for (int blk = 0; blk < info_.blocks; ++blk) {
    for (int ch = 0; ch < channels; ++ch) {
      for (int sb = 0; sb < subbands; ++sb) {
        const int b = bits_[ch][sb];
        if (b == 0) {
          samples[ch][sb] = 0;
          continue;
        }
        const uint32_t q = reader.read(b);
        const int s = scaleFactors_[ch][sb];
        // At most 17 bits shifted by at most 15 fit 32 unsigned bits; the quotient stays below
        // 3 x 2^s even for a q the encoder never sends, so it fits a signed int.
        const uint32_t scaled = ((2u * q + 1u) << s) / levels[ch][sb];
        samples[ch][sb] = static_cast<int32_t>(scaled) - static_cast<int32_t>(1u << s);
      }
    }
    for (int sb = 0; sb < subbands; ++sb) {
      if (!(join_ & (1u << sb))) continue;
      const int32_t mid = samples[0][sb];
      const int32_t side = samples[1][sb];
      samples[0][sb] = mid + side;
      samples[1][sb] = mid - side;
    }
    for (int ch = 0; ch < channels; ++ch) {
      int16_t* out = pcm_[ch] + blk * subbands;
      if (subbands == 8) {
        synthesize8(ch, samples[ch], out);
      } else {
        synthesize4(ch, samples[ch], out);
      }
    }
  }
}

// Each run of ten moves one entry down per block; a run falling off the start continues at the
// end, where the nine entries it still needs are mirrored.
void SbcDecoder::advanceOffsets(int channel, int count, int wrapTo) {
  int* offsets = offset_[channel];
  int32_t* v = history_[channel];
  for (int k = 0; k < count; ++k) {
    if (--offsets[k] < 0) {
      offsets[k] = wrapTo;
      std::memcpy(v + wrapTo + 1, v, (kHistoryTaps - 1) * sizeof(*v));
    }
  }
}

void SbcDecoder::synthesize8(int channel, const int32_t* s, int16_t* out) {
  advanceOffsets(channel, 16, kHistory - 1);
  int32_t* v = history_[channel];
  const int* off = offset_[channel];

  const int32_t v0 = dot(kMatrix8[0], s, 8), v1 = dot(kMatrix8[1], s, 8);
  const int32_t v2 = dot(kMatrix8[2], s, 8), v3 = dot(kMatrix8[3], s, 8);
  const int32_t v9 = dot(kMatrix8[4], s, 8), v10 = dot(kMatrix8[5], s, 8);
  const int32_t v11 = dot(kMatrix8[6], s, 8), v12 = dot(kMatrix8[7], s, 8);
  const int32_t all[16] = {v0, v1, v2, v3, 0, -v3, -v2, -v1, -v0, v9, v10, v11, v12, v11, v10, v9};
  for (int k = 0; k < 16; ++k) v[off[k]] = all[k];

  for (int j = 0; j < 8; ++j) {
    const int32_t* even = v + off[j];
    const int32_t* odd = v + off[8 + j];
    uint32_t sum = 0;
    for (int l = 0; l < kHistoryTaps; l += 2) {
      sum += static_cast<uint32_t>(even[l]) * static_cast<uint32_t>(kWindow8[j + 8 * l]);
      sum += static_cast<uint32_t>(odd[l + 1]) * static_cast<uint32_t>(kWindow8[j + 8 * (l + 1)]);
    }
    out[j] = lowBitsOfWindowedSum(sum);
  }
}

void SbcDecoder::synthesize4(int channel, const int32_t* s, int16_t* out) {
  advanceOffsets(channel, 8, kHistory / 2 - 1);
  int32_t* v = history_[channel];
  const int* off = offset_[channel];

  const int32_t v0 = dot(kMatrix4[0], s, 4), v1 = dot(kMatrix4[1], s, 4);
  const int32_t v5 = dot(kMatrix4[2], s, 4), v6 = dot(kMatrix4[3], s, 4);
  const int32_t all[8] = {v0, v1, 0, -v1, -v0, v5, v6, v5};
  for (int k = 0; k < 8; ++k) v[off[k]] = all[k];

  for (int j = 0; j < 4; ++j) {
    const int32_t* even = v + off[j];
    const int32_t* odd = v + off[4 + j];
    uint32_t sum = 0;
    for (int l = 0; l < kHistoryTaps; l += 2) {
      sum += static_cast<uint32_t>(even[l]) * static_cast<uint32_t>(kWindow4[j + 4 * l]);
      sum += static_cast<uint32_t>(odd[l + 1]) * static_cast<uint32_t>(kWindow4[j + 4 * (l + 1)]);
    }
    out[j] = lowBitsOfWindowedSum(sum);
  }
}

}  // namespace audio
