#include "audio/SbcBitAllocation.h"

#include <algorithm>

namespace audio {

namespace {

constexpr int kOffset4[4][4] = {{-1, 0, 0, 0}, {-2, 0, 0, 1}, {-2, 0, 0, 1}, {-2, 0, 0, 1}};
constexpr int kOffset8[4][8] = {{-2, 0, 0, 0, 0, 0, 0, 1},
                                {-3, 0, 0, 0, 0, 0, 1, 2},
                                {-4, 0, 0, 0, 0, 0, 1, 2},
                                {-4, 0, 0, 0, 0, 0, 1, 2}};

}  // namespace

void SbcBitAllocation::compute(const SbcFrameInfo& info, const SbcSubbandTable& scaleFactors,
                               SbcSubbandTable& bits) {
  if (info.isStereoPair()) {
    computeChannels(info, scaleFactors, 0, 2, bits);
  } else {
    for (int ch = 0; ch < info.channels; ++ch) computeChannels(info, scaleFactors, ch, 1, bits);
  }
}

int SbcBitAllocation::bitNeed(const SbcFrameInfo& info, int scaleFactor, int subband) {
  if (info.allocation == SbcAllocation::Snr) return scaleFactor;
  if (scaleFactor == 0) return -5;
  const int offset = info.subbands == 4 ? kOffset4[info.frequencyIndex][subband]
                                        : kOffset8[info.frequencyIndex][subband];
  const int loudness = scaleFactor - offset;
  return loudness > 0 ? loudness / 2 : loudness;
}

// One channel on its own (mono, dual channel) or both channels sharing one bitpool (stereo).
// The walk over (channel, subband) pairs goes subband by subband, channels alternating.
void SbcBitAllocation::computeChannels(const SbcFrameInfo& info,
                                       const SbcSubbandTable& scaleFactors, int firstChannel,
                                       int channelCount, SbcSubbandTable& bits) {
  const int subbands = info.subbands;
  const int lastChannel = firstChannel + channelCount;
  int need[kSbcMaxChannels][kSbcMaxSubbands] = {};
  int maxNeed = 0;
  for (int ch = firstChannel; ch < lastChannel; ++ch) {
    for (int sb = 0; sb < subbands; ++sb) {
      need[ch][sb] = bitNeed(info, scaleFactors[ch][sb], sb);
      maxNeed = std::max(maxNeed, need[ch][sb]);
    }
  }

  int bitCount = 0;
  int sliceCount = 0;
  int bitSlice = maxNeed + 1;
  do {
    --bitSlice;
    bitCount += sliceCount;
    sliceCount = 0;
    for (int ch = firstChannel; ch < lastChannel; ++ch) {
      for (int sb = 0; sb < subbands; ++sb) {
        if (need[ch][sb] > bitSlice + 1 && need[ch][sb] < bitSlice + 16) {
          ++sliceCount;
        } else if (need[ch][sb] == bitSlice + 1) {
          sliceCount += 2;
        }
      }
    }
    // Every need is at least -5, so below this slice nothing is left to count; only a bitpool
    // larger than the checked maximum could get here.
  } while (bitCount + sliceCount < info.bitpool && bitSlice > -32);
  if (bitCount + sliceCount == info.bitpool) {
    bitCount += sliceCount;
    --bitSlice;
  }

  for (int ch = firstChannel; ch < lastChannel; ++ch) {
    for (int sb = 0; sb < subbands; ++sb) {
      const int b = need[ch][sb] < bitSlice + 2 ? 0 : std::min(need[ch][sb] - bitSlice, 16);
      bits[ch][sb] = static_cast<uint8_t>(b);
    }
  }

  // Left-over bits: first to subbands that already have some, then one by one.
  int ch = firstChannel;
  int sb = 0;
  while (bitCount < info.bitpool && sb < subbands) {
    if (bits[ch][sb] >= 2 && bits[ch][sb] < 16) {
      ++bits[ch][sb];
      ++bitCount;
    } else if (need[ch][sb] == bitSlice + 1 && info.bitpool > bitCount + 1) {
      bits[ch][sb] = 2;
      bitCount += 2;
    }
    if (++ch == lastChannel) {
      ch = firstChannel;
      ++sb;
    }
  }
  ch = firstChannel;
  sb = 0;
  while (bitCount < info.bitpool && sb < subbands) {
    if (bits[ch][sb] < 16) {
      ++bits[ch][sb];
      ++bitCount;
    }
    if (++ch == lastChannel) {
      ch = firstChannel;
      ++sb;
    }
  }
}

}  // namespace audio
