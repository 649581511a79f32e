#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace audio {

enum class SbcChannelMode : uint8_t { Mono = 0, DualChannel = 1, Stereo = 2, JointStereo = 3 };
enum class SbcAllocation : uint8_t { Loudness = 0, Snr = 1 };

inline constexpr int kSbcMaxChannels = 2;
inline constexpr int kSbcMaxSubbands = 8;
inline constexpr int kSbcMaxBlocks = 16;

// Per channel, per subband values of one frame (scale factors, bit allocation).
using SbcSubbandTable = std::array<std::array<uint8_t, kSbcMaxSubbands>, kSbcMaxChannels>;

// The parameters a frame header carries.
struct SbcFrameInfo {
  int frequencyIndex = 0;  // 0: 16000, 1: 32000, 2: 44100, 3: 48000 Hz
  int blocks = 0;
  SbcChannelMode channelMode = SbcChannelMode::Mono;
  SbcAllocation allocation = SbcAllocation::Loudness;
  int subbands = 0;
  int bitpool = 0;
  int channels = 0;

  int samplesPerFrame() const { return blocks * subbands; }
  bool isStereoPair() const {
    return channelMode == SbcChannelMode::Stereo || channelMode == SbcChannelMode::JointStereo;
  }
  // Largest bitpool the channel mode allows.
  int maxBitpool() const { return (isStereoPair() ? 32 : 16) * subbands; }
  // Bytes of a whole frame: header with CRC, join bits, scale factors, samples at this bitpool.
  std::size_t frameLength() const {
    std::size_t bits = 4u * static_cast<std::size_t>(subbands) * static_cast<std::size_t>(channels);
    if (channelMode == SbcChannelMode::JointStereo) bits += static_cast<std::size_t>(subbands);
    std::size_t sampleBits = static_cast<std::size_t>(blocks) * static_cast<std::size_t>(bitpool);
    if (!isStereoPair()) sampleBits *= static_cast<std::size_t>(channels);
    return 4 + (bits + sampleBits + 7) / 8;
  }
};

}  // namespace audio
