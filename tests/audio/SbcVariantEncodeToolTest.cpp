// The command-line encoder the device simulator and manual runs use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "PeerTools.h"
#include "SbcVariantEncoder.h"
#include "WavFile.h"

namespace {

// Joins a list of byte vectors, such as the encoder's per-frame or per-report output, into the
// single stream the tool writes to its file.
std::vector<uint8_t> concatenated(const auto& parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(SbcVariantEncodeTool, WritesPiecesOrReportPayloadsOfAPaddedWav) {
  PeerTools dir;
  audiotools::WavFile wav;
  wav.sampleRate = 16000;
  wav.channels = 1;
  for (int i = 0; i < 1000; ++i) {
    wav.samples.push_back(static_cast<int16_t>(5000 * std::sin(0.05 * i)));
  }
  ASSERT_TRUE(wav.write(dir.path("in.wav")));

  const std::string tool = SBCVARIANT_ENCODE;
  ASSERT_TRUE(dir.run(tool + " in.wav pieces.bin")) << dir.lastError();
  // --reports switches the output from frame pieces to report payloads.
  ASSERT_TRUE(dir.run(tool + " --reports in.wav reports.bin")) << dir.lastError();

  // 1000 samples: 13 frames of 80 (padded), or 5 reports of 240 (padded).
  std::vector<int16_t> padded = wav.samples;
  // The tool pads to whole frames: 1000 samples round up to 13 × 80 = 1040.
  padded.resize(1040, 0);
  audiotools::SbcVariantEncoder pieceEncoder;
  EXPECT_EQ(PeerTools::readBytes(dir.path("pieces.bin")),
            concatenated(pieceEncoder.encode(padded.data(), padded.size())));
  // Reports take 240 samples each, so 1000 round up to 5 × 240 = 1200, and 300 bytes means 60 per
  // report.
  padded.resize(1200, 0);
  audiotools::SbcVariantEncoder reportEncoder;
  const auto reports = PeerTools::readBytes(dir.path("reports.bin"));
  EXPECT_EQ(reports.size(), 300u);
  EXPECT_EQ(reports, concatenated(reportEncoder.encodeReports(padded.data(), padded.size())));
}

// A 22050 Hz file and a file that does not exist must each make the tool fail with its own
// message.
TEST(SbcVariantEncodeTool, RefusesInputThatIsNot16kMono) {
  PeerTools dir;
  audiotools::WavFile wav;
  wav.sampleRate = 22050;
  wav.channels = 1;
  wav.samples.assign(500, 0);
  ASSERT_TRUE(wav.write(dir.path("in.wav")));
  const std::string tool = SBCVARIANT_ENCODE;
  EXPECT_FALSE(dir.run(tool + " in.wav out.bin"));
  EXPECT_NE(dir.lastError().find("need 16000 Hz mono"), std::string::npos) << dir.lastError();
  EXPECT_FALSE(dir.run(tool + " missing.wav out.bin"));
  EXPECT_NE(dir.lastError().find("cannot open"), std::string::npos) << dir.lastError();
}

}  // namespace
