/*
 * Checks how decodeReport turns one encoded report into PCM. A report holds three 20-byte pieces,
 * and each piece is an SBC frame with its three header bytes left out. A whole report yields 480
 * bytes, which are three slots of 80 little-endian 16-bit samples in piece order. A piece that the
 * report does not hold in full leaves its slot as zeros.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SbcVariantEncoder.h"
#include "audio/DeviceFrameAssembler.h"

namespace {

using audio::DeviceFrameAssembler;

// A sine of amplitude 7000 that advances 0.17 rad per sample, so each 80-sample frame carries
// varied, nonzero audio that is the same on every run.
std::vector<int16_t> tone(std::size_t n) {
  std::vector<int16_t> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] = static_cast<int16_t>(7000 * std::sin(0.17 * static_cast<double>(i)));
  }
  return samples;
}

// Reads the i-th sample with its low byte at 2i, and the cast to int16_t brings back the sign.
int16_t sampleAt(const DeviceFrameAssembler::Pcm& pcm, std::size_t i) {
  return static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
}

TEST(DeviceFrameAssembler, ReportGivesThreeSlotsOf80LittleEndianSamplesInOrder) {
  const auto samples = tone(240);
  audiotools::SbcVariantEncoder encoder;
  const auto reports = encoder.encodeReports(samples.data(), samples.size());
  ASSERT_EQ(reports.size(), 1u);

  audio::SbcDecoder decoder;
  DeviceFrameAssembler::Pcm pcm;
  DeviceFrameAssembler::decodeReport(decoder, reports[0].data(), reports[0].size(), pcm);
  ASSERT_EQ(pcm.size(), 480u);

  // The same frames, header put back by hand, through a decoder of their own.
  audio::SbcDecoder reference;
  // Piece p is bytes 20p to 20p+19 of the report. Prefixed with the fixed header, it becomes a
  // whole frame that the reference decoder accepts, and its 80 samples must equal slot p.
  for (std::size_t piece = 0; piece < 3; ++piece) {
    std::vector<uint8_t> frame = {0xAD, 0x31, 0x0C};
    frame.insert(frame.end(), reports[0].begin() + piece * 20,
                 reports[0].begin() + piece * 20 + 20);
    ASSERT_EQ(reference.decode(frame.data(), frame.size()), 0);
    ASSERT_EQ(reference.samplesPerFrame(), 80);
    for (std::size_t i = 0; i < 80; ++i) {
      ASSERT_EQ(sampleAt(pcm, piece * 80 + i), reference.samples(0)[i]) << piece << "/" << i;
    }
  }
}

TEST(DeviceFrameAssembler, SlotsWithoutAWholePieceStaySilent) {
  const auto samples = tone(240);
  audiotools::SbcVariantEncoder encoder;
  const auto payload = encoder.encodeReports(samples.data(), samples.size()).at(0);

  // Slot s is decoded only when (s+1)·20 ≤ length. With 45 bytes, slots 0 and 1 (ending at 20 and
  // 40) are decoded and slot 2 (ending at 60) stays silent. With 19 bytes no slot is decoded, and
  // with 60 every slot is.
  for (std::size_t length : {std::size_t{0}, std::size_t{19}, std::size_t{45}, std::size_t{60}}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> bytes(payload.begin(), payload.begin() + length);
    audio::SbcDecoder decoder;
    DeviceFrameAssembler::Pcm pcm;
    // Filling with 0x55 first shows that a silent slot was written as zeros and not just left
    // untouched.
    pcm.fill(0x55);
    DeviceFrameAssembler::decodeReport(decoder, bytes.data(), bytes.size(), pcm);
    for (std::size_t slot = 0; slot < 3; ++slot) {
      bool silent = true;
      for (std::size_t i = slot * 160; i < slot * 160 + 160; ++i) silent = silent && pcm[i] == 0;
      EXPECT_EQ(silent, (slot + 1) * 20 > length) << "slot " << slot;
    }
  }
}

}  // namespace
