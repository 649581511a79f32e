#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/SbcFrameInfo.h"

namespace audio {

// Decodes SBC frames: standard ones (sync word 0x9C) and the devices' variant (0xAD, always
// 10 blocks). Integer arithmetic only, no allocation; the synthesis history carries over from
// frame to frame until reset(). Never reads past the length it is given.
class SbcDecoder {
 public:
  static constexpr int kBadSyncWord = -126;
  static constexpr int kFrameTooShort = -123;
  static constexpr int kBitpoolTooLarge = -125;
  static constexpr uint8_t kVariantSyncWord = 0xAD;
  static constexpr uint8_t kStandardSyncWord = 0x9C;
  static constexpr int kVariantBlocks = 10;
  static constexpr int kMaxSamplesPerFrame = kSbcMaxBlocks * kSbcMaxSubbands;

  SbcDecoder();

  void reset();

  // Decodes one frame; 0 on success or one of the negative codes above. The parameters of the
  // header are kept even when the frame is then refused.
  int decode(const uint8_t* frame, std::size_t length);

  const SbcFrameInfo& frameInfo() const { return info_; }
  int samplesPerFrame() const { return info_.samplesPerFrame(); }
  // samplesPerFrame() samples of one channel of the last decoded frame, in time order.
  const int16_t* samples(int channel) const { return pcm_[channel]; }

 private:
  static constexpr int kHistory = 160;
  static constexpr int kHistoryTaps = 10;

  void parseHeader(const uint8_t* frame);
  void readBlocks(const uint8_t* frame, std::size_t length);
  void synthesize8(int channel, const int32_t* subbandSamples, int16_t* out);
  void synthesize4(int channel, const int32_t* subbandSamples, int16_t* out);
  void advanceOffsets(int channel, int count, int wrapTo);

  SbcFrameInfo info_;
  SbcSubbandTable scaleFactors_{};
  SbcSubbandTable bits_{};
  uint8_t join_ = 0;  // bit sb set: subband sb is coded as mid/side

  // Per channel: the matrixed values of the last ten blocks, 2 x subbands runs of ten, each run
  // newest first from its offset; the entries past kHistory mirror the start when a run wraps.
  int32_t history_[kSbcMaxChannels][kHistory + kHistoryTaps - 1] = {};
  int offset_[kSbcMaxChannels][2 * kSbcMaxSubbands] = {};

  int16_t pcm_[kSbcMaxChannels][kMaxSamplesPerFrame] = {};
};

}  // namespace audio
