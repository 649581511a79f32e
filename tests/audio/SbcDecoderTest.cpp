/*
 * Checks the SBC decoder on hand-built headers, on malformed or truncated input, and on frames
 * from the test encoder. decode returns 0 or an error code, and after a success frameInfo,
 * samplesPerFrame and samples describe that frame. Each case builds its own decoder because
 * synthesis history carries from one decode to the next, and only reset clears it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SbcVariantEncoder.h"
#include "audio/SbcDecoder.h"

namespace {

using audio::SbcAllocation;
using audio::SbcChannelMode;
using audio::SbcDecoder;

// One header, with the fields and total frame length the decoder must read from it.
struct HeaderCase {
  std::vector<uint8_t> header;  // sync word, two header bytes
  int frequencyIndex, blocks;
  SbcChannelMode mode;
  SbcAllocation allocation;
  int subbands, bitpool, channels;
  std::size_t frameLength;
};

TEST(SbcDecoder, ReadsHeaderParameters) {
  const HeaderCase cases[] = {
      // The devices' constant header.
      {{0xAD, 0x31, 0x0C}, 0, 10, SbcChannelMode::Mono, SbcAllocation::Loudness, 8, 12, 1, 23},
      // All-zero header bytes: the fixed setting, bitpool 26.
      {{0xAD, 0x00, 0x00}, 0, 10, SbcChannelMode::Mono, SbcAllocation::Loudness, 8, 26, 1, 41},
      // The variant ignores the blocks field.
      {{0xAD, 0xBE, 0x14}, 2, 10, SbcChannelMode::JointStereo, SbcAllocation::Snr, 4, 20, 2, 34},
      {{0x9C, 0x31, 0x20}, 0, 16, SbcChannelMode::Mono, SbcAllocation::Loudness, 8, 32, 1, 72},
      {{0x9C, 0x00, 0x10}, 0, 4, SbcChannelMode::Mono, SbcAllocation::Loudness, 4, 16, 1, 14},
      {{0x9C, 0x75, 0x0A},
       1,
       16,
       SbcChannelMode::DualChannel,
       SbcAllocation::Loudness,
       8,
       10,
       2,
       52},
      {{0x9C, 0xEB, 0x23}, 3, 12, SbcChannelMode::Stereo, SbcAllocation::Snr, 8, 35, 2, 65},
  };
  for (const auto& c : cases) {
    SbcDecoder decoder;
    std::vector<uint8_t> frame = c.header;
    // Zero-filling to the claimed length lets decode succeed. For the first row (mono, 8 subbands,
    // 10 blocks, bitpool 12) that length is 4 + 4 + ceil(10 × 12 / 8) = 23 bytes.
    frame.resize(c.frameLength, 0);
    SCOPED_TRACE(::testing::PrintToString(c.header));
    ASSERT_EQ(decoder.decode(frame.data(), frame.size()), 0);
    const auto& info = decoder.frameInfo();
    EXPECT_EQ(info.frequencyIndex, c.frequencyIndex);
    EXPECT_EQ(info.blocks, c.blocks);
    EXPECT_EQ(info.channelMode, c.mode);
    EXPECT_EQ(info.allocation, c.allocation);
    EXPECT_EQ(info.subbands, c.subbands);
    EXPECT_EQ(info.bitpool, c.bitpool);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.frameLength(), c.frameLength);
    // samplesPerFrame is blocks × subbands per channel, e.g. 10 × 8 = 80 for the device header.
    EXPECT_EQ(decoder.samplesPerFrame(), c.blocks * c.subbands);
    // One byte short of what the header claims.
    EXPECT_EQ(decoder.decode(frame.data(), frame.size() - 1), SbcDecoder::kFrameTooShort);
  }
}

struct ErrorCase {
  std::vector<uint8_t> bytes;
  std::size_t length;  // bytes given to the decoder; the rest of a 600-byte buffer is zeros
  int code;
};

TEST(SbcDecoder, RefusesBadFramesWithTheirCodes) {
  // An empty buffer counts as too short, yet one byte is enough to refuse a wrong sync word; a
  // known sync word with fewer bytes than the header needs is too short.
  const ErrorCase cases[] = {
      {{}, 0, SbcDecoder::kFrameTooShort},
      {{0x9D, 0x31, 0x20}, 600, SbcDecoder::kBadSyncWord},
      {{0x00}, 1, SbcDecoder::kBadSyncWord},
      {{0xAD, 0x31, 0x0C}, 3, SbcDecoder::kFrameTooShort},
      {{0xAD, 0x31}, 2, SbcDecoder::kFrameTooShort},
      // Bitpool limits: 16 x subbands for mono and dual channel, 32 x subbands for stereo.
      {{0x9C, 0x31, 129}, 600, SbcDecoder::kBitpoolTooLarge},
      {{0x9C, 0x30, 65}, 600, SbcDecoder::kBitpoolTooLarge},
      {{0x9C, 0x34, 65}, 600, SbcDecoder::kBitpoolTooLarge},
      {{0x9C, 0x3C, 129}, 600, SbcDecoder::kBitpoolTooLarge},
      {{0xAD, 0x01, 129}, 600, SbcDecoder::kBitpoolTooLarge},
      {{0xAD, 0x0D, 255}, 600, 0},
      {{0x9C, 0x30, 64}, 600, 0},
      {{0x9C, 0x3C, 128}, 600, 0},
      {{0x9C, 0x39, 255}, 600, 0},
      // A big bitpool in a short frame.
      {{0x9C, 0x39, 255}, 100, SbcDecoder::kFrameTooShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " length " + std::to_string(c.length));
    std::vector<uint8_t> buffer(600, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin());
    SbcDecoder decoder;
    // The last row reuses an accepted header but gives only 100 bytes, so it fails on length
    // rather than on bitpool.
    EXPECT_EQ(decoder.decode(buffer.data(), c.length), c.code);
  }
}

// Each prefix sits at the very end of its own allocation, so any read past the length it was
// given trips the address sanitizer.
TEST(SbcDecoder, NeverReadsPastTheLengthGiven) {
  // Standard frames of 16 blocks × 8 subbands take the 128 tone samples as one frame; with bitpool
  // 32 that frame is 4 + 4 + ceil(16 × 32 / 8) = 72 bytes.
  audiotools::SbcEncoderSettings settings;
  settings.variant = false;
  settings.blocks = 16;
  settings.bitpool = 32;
  audiotools::SbcVariantEncoder encoder(settings);
  std::vector<int16_t> tone(128);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(8000 * std::sin(0.3 * static_cast<double>(i)));
  }
  const std::vector<uint8_t> frame = encoder.encodeFrame(tone.data());
  ASSERT_EQ(frame.size(), 72u);
  for (std::size_t length = 0; length <= frame.size(); ++length) {
    // A fresh vector for each length makes the prefix end exactly at its allocation; every length
    // under 72, including 0, must be refused as too short.
    const std::vector<uint8_t> prefix(frame.begin(), frame.begin() + length);
    SbcDecoder decoder;
    EXPECT_EQ(decoder.decode(prefix.data(), prefix.size()),
              length == frame.size() ? 0 : SbcDecoder::kFrameTooShort);
  }
}

TEST(SbcDecoder, SynthesisHistoryCarriesOverUntilReset) {
  audiotools::SbcVariantEncoder encoder;
  std::vector<int16_t> tone(160);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(6000 * std::sin(0.21 * static_cast<double>(i)));
  }
  // With default settings a frame holds 80 samples, so 160 samples give exactly two frames.
  const auto frames = encoder.encodeFrames(tone.data(), tone.size());
  ASSERT_EQ(frames.size(), 2u);
  auto output = [](const SbcDecoder& d) {
    return std::vector<int16_t>(d.samples(0), d.samples(0) + d.samplesPerFrame());
  };

  SbcDecoder fresh;
  ASSERT_EQ(fresh.decode(frames[1].data(), frames[1].size()), 0);
  SbcDecoder warm;
  ASSERT_EQ(warm.decode(frames[0].data(), frames[0].size()), 0);
  ASSERT_EQ(warm.decode(frames[1].data(), frames[1].size()), 0);
  // Decoding frame 0 first leaves synthesis history behind, which changes frame 1's output
  // compared with a decoder that saw frame 1 alone.
  EXPECT_NE(output(warm), output(fresh));

  // After reset, the warm decoder must reproduce the fresh decoder's output exactly.
  warm.reset();
  ASSERT_EQ(warm.decode(frames[1].data(), frames[1].size()), 0);
  EXPECT_EQ(output(warm), output(fresh));
}

}  // namespace
