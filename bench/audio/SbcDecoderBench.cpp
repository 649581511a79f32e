// Our SBC decoder against libsbc's on the same standard stream (16 kHz, mono, 8 subbands), and
// the cost of one second of the devices' audio. Prints the frames-per-second ratio at the end.
#include <benchmark/benchmark.h>
#include <sbc/sbc.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "SbcVariantEncoder.h"
#include "audio/DeviceFrameAssembler.h"
#include "audio/SbcDecoder.h"

namespace {

// Sample rate in Hz, and so the sample count of one second: the signal below holds 2 × 16000 =
// 32000 samples.
constexpr int kRate = 16000;

// Two seconds of a voice-like signal: a few harmonics with a slow vibrato plus noise.
std::vector<int16_t> voiceLikeSignal() {
  std::vector<int16_t> samples(2 * kRate);
  uint32_t noise = 12345;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f0 = 140 + 20 * std::sin(2 * std::numbers::pi * 3 * t);
    double v = 0;
    // Harmonics 1 to 12 at amplitude 1/h sum to at most about 3.1, so 3500 × 3.1 ≈ 10900 plus the
    // noise below stays well inside int16.
    for (int h = 1; h <= 12; ++h) v += std::sin(2 * std::numbers::pi * f0 * h * t) / h;
    // A fixed seed and a linear congruential step make the signal, and so the encoded stream, the
    // same on every run.
    noise = noise * 1664525u + 1013904223u;
    // The top 16 bits give 0..65535, centred to −32768..32767 and divided by 40, which is noise of
    // at most about ±820.
    v = 3500 * v + static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 40.0;
    samples[i] = static_cast<int16_t>(v);
  }
  return samples;
}

// The standard stream, made by libsbc's own encoder.
const std::vector<uint8_t>& standardStream(std::size_t& frames, std::size_t& frameLength) {
  // Built once on the first call and kept for every later benchmark; an empty stream marks that it
  // is not built yet.
  static std::vector<uint8_t> stream;
  static std::size_t count = 0, length = 0;
  if (stream.empty()) {
    sbc_t sbc;
    sbc_init(&sbc, 0);
    sbc.frequency = SBC_FREQ_16000;
    sbc.blocks = SBC_BLK_16;
    sbc.subbands = SBC_SB_8;
    sbc.mode = SBC_MODE_MONO;
    sbc.allocation = SBC_AM_LOUDNESS;
    sbc.bitpool = 32;
    sbc.endian = SBC_LE;
    const auto pcm = voiceLikeSignal();
    // codeSize is the PCM bytes one frame consumes: 16 blocks × 8 subbands × 2 bytes = 256, so the
    // 64000 bytes of signal give 250 frames.
    const std::size_t codeSize = sbc_get_codesize(&sbc);
    // Every frame has this length for fixed settings, which lets the benchmarks slice the stream
    // at a fixed stride.
    length = sbc_get_frame_length(&sbc);
    std::vector<uint8_t> frame(length);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    for (std::size_t pos = 0; pos + codeSize <= pcm.size() * 2; pos += codeSize) {
      ssize_t written = 0;
      sbc_encode(&sbc, bytes + pos, codeSize, frame.data(), frame.size(), &written);
      stream.insert(stream.end(), frame.begin(), frame.begin() + written);
      ++count;
    }
    sbc_finish(&sbc);
  }
  frames = count;
  frameLength = length;
  return stream;
}

void BM_StandardStream_Ours(benchmark::State& state) {
  std::size_t frames = 0, length = 0;
  const auto& stream = standardStream(frames, length);
  audio::SbcDecoder decoder;
  // One untimed decode of the first frame checks that it succeeds and yields 128 samples (16
  // blocks × 8 subbands) before timing starts.
  if (decoder.decode(stream.data(), length) != 0 || decoder.samplesPerFrame() != 128) {
    state.SkipWithError("our decoder does not decode the stream");
    return;
  }
  for (auto _ : state) {
    for (std::size_t pos = 0; pos + length <= stream.size(); pos += length) {
      benchmark::DoNotOptimize(decoder.decode(stream.data() + pos, length));
      benchmark::DoNotOptimize(decoder.samples(0)[0]);
    }
  }
  // Items are frames, so items_per_second is the frames-per-second rate the reporter compares.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_StandardStream_Ours);

void BM_StandardStream_LibSbc(benchmark::State& state) {
  std::size_t frames = 0, length = 0;
  const auto& stream = standardStream(frames, length);
  sbc_t sbc;
  sbc_init(&sbc, 0);
  // Only the byte order is set; the decoder takes the rest of the format from each frame header.
  sbc.endian = SBC_LE;
  int16_t pcm[256];
  // checkWritten counts bytes: 128 samples × 2 = 256, the whole pcm buffer.
  std::size_t checkWritten = 0;
  if (sbc_decode(&sbc, stream.data(), length, pcm, sizeof(pcm), &checkWritten) !=
          static_cast<ssize_t>(length) ||
      checkWritten != 256) {
    state.SkipWithError("libsbc does not decode the stream");
    return;
  }
  for (auto _ : state) {
    for (std::size_t pos = 0; pos + length <= stream.size(); pos += length) {
      std::size_t written = 0;
      benchmark::DoNotOptimize(
          sbc_decode(&sbc, stream.data() + pos, length, pcm, sizeof(pcm), &written));
      benchmark::DoNotOptimize(pcm[0]);
    }
  }
  sbc_finish(&sbc);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_StandardStream_LibSbc);

// One second of device audio: 67 reports of three frames (201 frames, 16080 samples).
void BM_VariantOneSecond(benchmark::State& state) {
  const auto pcm = voiceLikeSignal();
  audiotools::SbcVariantEncoder encoder;
  auto reports = encoder.encodeReports(pcm.data(), pcm.size());
  reports.resize(67);
  audio::SbcDecoder decoder;
  audio::DeviceFrameAssembler::Pcm out;
  for (auto _ : state) {
    for (const auto& payload : reports) {
      audio::DeviceFrameAssembler::decodeReport(decoder, payload.data(), payload.size(), out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Items are frames, three per report.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * reports.size() * 3));
  state.SetLabel("one second of device audio per iteration");
}
BENCHMARK(BM_VariantOneSecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Aggregate rows other than the mean are skipped, so a median or deviation row never
      // replaces the rate kept for a function.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.rates.find("BM_StandardStream_Ours");
  const auto theirs = reporter.rates.find("BM_StandardStream_LibSbc");
  // The ratio prints only when both benchmarks ran and libsbc's rate is positive, so a filtered
  // run or a zero rate gives no line and no division by zero.
  if (ours != reporter.rates.end() && theirs != reporter.rates.end() && theirs->second > 0) {
    std::printf(
        "SBC decoding, 16 kHz mono 8 subbands 16 blocks bitpool 32: ours %.0f frames/s, "
        "libsbc %.0f frames/s, ratio ours/libsbc %.2f\n",
        ours->second, theirs->second, ours->second / theirs->second);
  }
  benchmark::Shutdown();
  return 0;
}
