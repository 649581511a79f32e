#pragma once

#include "audio/SbcFrameInfo.h"

namespace audio {

// Distributes a frame's bitpool over its subbands from the scale factors, loudness or SNR,
// the same way on both ends of the link.
class SbcBitAllocation {
 public:
  static void compute(const SbcFrameInfo& info, const SbcSubbandTable& scaleFactors,
                      SbcSubbandTable& bits);

 private:
  static void computeChannels(const SbcFrameInfo& info, const SbcSubbandTable& scaleFactors,
                              int firstChannel, int channelCount, SbcSubbandTable& bits);
  static int bitNeed(const SbcFrameInfo& info, int scaleFactor, int subband);
};

}  // namespace audio
