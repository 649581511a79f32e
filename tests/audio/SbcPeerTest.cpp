// Our decoder against an SBC decoder we did not write, on streams from an encoder we did not
// write; and our test encoder against that decoder. Inputs are made at test time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PeerTools.h"
#include "SbcVariantEncoder.h"
#include "audio/DeviceFrameAssembler.h"
#include "audio/SbcDecoder.h"

namespace {

// Decodes a whole stream of standard frames; samples interleaved as the peer writes them.
bool decodeStream(const std::vector<uint8_t>& stream, std::vector<int16_t>& out,
                  std::string& error) {
  // Frames are decoded back to back, each one advancing pos by the frame length its own header
  // gives. The first nonzero code stops the walk and reports the byte offset, so a stream that
  // ends mid-frame fails with the decoder's too-short code.
  audio::SbcDecoder decoder;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    const int result = decoder.decode(stream.data() + pos, stream.size() - pos);
    if (result != 0) {
      error = "frame at byte " + std::to_string(pos) + ": " + std::to_string(result);
      return false;
    }
    const auto& info = decoder.frameInfo();
    // Samples are interleaved across channels one index at a time, the order of the peer's output
    // file, so the two vectors line up index for index.
    for (int i = 0; i < info.samplesPerFrame(); ++i) {
      for (int ch = 0; ch < info.channels; ++ch) out.push_back(decoder.samples(ch)[i]);
    }
    pos += info.frameLength();
  }
  return true;
}

// One run of the external encoder: speech or two sine tones as input, the channel count, the
// encoder options, and the SNR floor the result must reach.
struct PeerCase {
  const char* name;
  bool speech;
  int channels;
  const char* options;  // sbcenc options
  double minSnrDb;      // a little under the measured figure
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const PeerCase& c, std::ostream* out) {
  *out << c.name;
}

class SbcAgainstPeerDecoder : public ::testing::TestWithParam<PeerCase> {};

TEST_P(SbcAgainstPeerDecoder, MatchesPeerOutputUpToOneGain) {
  const PeerCase& c = GetParam();
  const std::string missing = PeerTools::missingTools();
  // If the external tools are absent, the test fails and lists what is missing, rather than
  // skipping.
  ASSERT_TRUE(missing.empty()) << missing;
  PeerTools tools;
  const bool made = c.speech ? tools.makeSpeech("input.au", c.channels)
                             : tools.makeTones("input.au", "sine 300 sine 2700", c.channels);
  ASSERT_TRUE(made) << tools.lastError();
  ASSERT_TRUE(tools.run(std::string("sbcenc ") + c.options + " input.au > stream.sbc"))
      << tools.lastError();
  // The peer decoder's output is the reference, and ours decodes the very same stream.sbc.
  ASSERT_TRUE(tools.run("sbcdec -f peer.au stream.sbc")) << tools.lastError();

  std::vector<int16_t> peer;
  int channels = 0;
  ASSERT_TRUE(PeerTools::readAu(tools.path("peer.au"), peer, channels));
  ASSERT_EQ(channels, c.channels);
  std::vector<int16_t> ours;
  std::string error;
  ASSERT_TRUE(decodeStream(PeerTools::readBytes(tools.path("stream.sbc")), ours, error)) << error;
  // Equal lengths show both decoders took the same frames; requiring more than 16000 samples rules
  // out a nearly empty stream.
  ASSERT_EQ(ours.size(), peer.size());
  ASSERT_GT(ours.size(), 16000u);

  double gain = 0;
  // The gain written back is the scale fitted between the two outputs; a value near 1 means our
  // output level matches the peer's.
  const double snr = snrAfterGainFit(peer, ours, 0, &gain);
  std::printf("[ snr      ] %s: %.2f dB against the peer decoder, gain %.4f\n", c.name, snr, gain);
  EXPECT_GE(snr, c.minSnrDb);
  // Our scaling keeps the level of a standard decoder.
  EXPECT_NEAR(gain, 1.0, 0.02);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    StandardFrames, SbcAgainstPeerDecoder,
    ::testing::Values(PeerCase{"speech_8sb_16blk_loudness", true, 1, "-s 8 -B 16 -b 32", 58},
                      PeerCase{"speech_8sb_8blk_snr", true, 1, "-s 8 -B 8 -b 26 -S", 58},
                      PeerCase{"speech_4sb_12blk", true, 1, "-s 4 -B 12 -b 20", 60},
                      PeerCase{"tones_8sb_4blk_bitpool_max", false, 1, "-s 8 -B 4 -b 128", 62},
                      PeerCase{"speech_joint_stereo_8sb", true, 2, "-s 8 -B 16 -b 48 -j", 56},
                      PeerCase{"tones_stereo_4sb", false, 2, "-s 4 -B 16 -b 40", 68},
                      PeerCase{"speech_dual_channel_8sb", true, 2, "-s 8 -B 16 -b 30 -d", 57}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SbcTestEncoder, StandardFramesDecodeWithThePeerDecoder) {
  const std::string missing = PeerTools::missingTools();
  ASSERT_TRUE(missing.empty()) << missing;
  PeerTools tools;
  ASSERT_TRUE(tools.makeSpeech("speech.wav")) << tools.lastError();
  std::vector<int16_t> speech;
  ASSERT_TRUE(PeerTools::readWav(tools.path("speech.wav"), speech));

  audiotools::SbcEncoderSettings settings;
  settings.variant = false;
  settings.blocks = 16;
  settings.bitpool = 32;
  // With variant false the encoder writes standard frames, which the peer decoder reads. 16 blocks
  // of 8 subbands make 128 samples per frame, which the sample count check below relies on.
  audiotools::SbcVariantEncoder encoder(settings);
  std::vector<uint8_t> stream;
  std::size_t frames = 0;
  for (const auto& frame : encoder.encodeFrames(speech.data(), speech.size())) {
    stream.insert(stream.end(), frame.begin(), frame.end());
    ++frames;
  }
  {
    std::FILE* f = std::fopen(tools.path("ours.sbc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
  }
  ASSERT_TRUE(tools.run("sbcdec -f peer.au ours.sbc")) << tools.lastError();
  std::vector<int16_t> peer;
  int channels = 0;
  ASSERT_TRUE(PeerTools::readAu(tools.path("peer.au"), peer, channels));
  // A frame with a wrong CRC or layout would be dropped or end the peer's decoding.
  ASSERT_EQ(peer.size(), frames * 128);

  std::size_t lag = 0;
  // Finds the best SNR over lags within the 200 given; lag receives the winning offset.
  const double snr = bestSnrOverLags(speech, peer, 200, lag);
  std::printf("[ snr      ] test encoder -> peer decoder: %.2f dB (lag %zu)\n", snr, lag);
  EXPECT_EQ(lag, 73u);  // analysis plus synthesis delay for 8 subbands
  EXPECT_GE(snr, 28.0);
}

TEST(SbcVariant, SpeechRoundTripsThroughTestEncoderAndDeviceFrames) {
  const std::string missing = PeerTools::missingTools();
  ASSERT_TRUE(missing.empty()) << missing;
  PeerTools tools;
  ASSERT_TRUE(tools.makeSpeech("speech.wav")) << tools.lastError();
  std::vector<int16_t> speech;
  ASSERT_TRUE(PeerTools::readWav(tools.path("speech.wav"), speech));

  audiotools::SbcVariantEncoder encoder;
  audio::SbcDecoder decoder;
  std::vector<int16_t> decoded;
  // Each report payload decodes to 16-bit PCM bytes, low byte first, which are rebuilt into
  // samples two bytes at a time below.
  for (const auto& payload : encoder.encodeReports(speech.data(), speech.size())) {
    audio::DeviceFrameAssembler::Pcm pcm;
    audio::DeviceFrameAssembler::decodeReport(decoder, payload.data(), payload.size(), pcm);
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
      decoded.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    }
  }
  // Up to 240 samples, one report's worth, may be missing at the end.
  ASSERT_GE(decoded.size() + 240, speech.size());

  std::size_t lag = 0;
  const double snr = bestSnrOverLags(speech, decoded, 200, lag);
  std::printf("[ snr      ] variant round trip: %.2f dB (lag %zu)\n", snr, lag);
  EXPECT_EQ(lag, 73u);
  EXPECT_GE(snr, 14.0);
}

}  // namespace

namespace {

// The output is the low 16 bits of the synthesis sum: where a standard decoder clips an
// overshoot at full scale, ours wraps around.
TEST(SbcAgainstPeerDecoder, OvershootWrapsInsteadOfClipping) {
  const std::string missing = PeerTools::missingTools();
  ASSERT_TRUE(missing.empty()) << missing;
  PeerTools tools;
  // A square wave at 0.99 of full scale: after coding, its edges ring past full scale, which the
  // peer clips and ours wraps.
  ASSERT_TRUE(
      tools.run("sox -n -r 16000 -c 1 -b 16 -e signed-integer input.au synth 0.5 square "
                "200 vol 0.99"))
      << tools.lastError();
  ASSERT_TRUE(tools.run("sbcenc -s 8 -B 16 -b 32 input.au > stream.sbc")) << tools.lastError();
  ASSERT_TRUE(tools.run("sbcdec -f peer.au stream.sbc")) << tools.lastError();
  std::vector<int16_t> peer;
  int channels = 0;
  ASSERT_TRUE(PeerTools::readAu(tools.path("peer.au"), peer, channels));
  std::vector<int16_t> ours;
  std::string error;
  ASSERT_TRUE(decodeStream(PeerTools::readBytes(tools.path("stream.sbc")), ours, error)) << error;
  ASSERT_EQ(ours.size(), peer.size());

  // A peer sample at either limit counts as clipped. It also counts as wrapped when our sample at
  // the same index falls on the other side of zero, as a wrapped overshoot does.
  int clipped = 0, wrapped = 0;
  for (std::size_t i = 0; i < peer.size(); ++i) {
    if (peer[i] == 32767 || peer[i] == -32768) {
      ++clipped;
      wrapped += (peer[i] > 0) != (ours[i] > 0);
    }
  }
  std::printf("[ wrap     ] %d samples clipped by the peer, %d of them wrapped here\n", clipped,
              wrapped);
  // At least ten clipped samples show that overshoot happened, and at least nine in ten of them
  // must have wrapped; e.g. 40 clipped samples need 36 wrapped.
  EXPECT_GT(clipped, 10);
  // A sample that lands on full scale without overshooting is neither.
  EXPECT_GE(wrapped * 10, clipped * 9);
}

}  // namespace
