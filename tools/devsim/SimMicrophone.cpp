/*
 * Holds the speech queue and turns it into one period of reports at a time. Speech only ever
 * queues up; startStream() fixes the stream's format and makes a fresh encoder. nextReports()
 * drains the queue, padding with silence, into four PCM reports or into the encoder's reports for
 * 240 samples. endStream() discards what was left unsaid and returns how many samples that was.
 */
#include "SimMicrophone.h"

#include "SbcVariantEncoder.h"
#include "WavFile.h"

namespace devsim {

namespace {

constexpr std::size_t kReportSize = 64;
constexpr std::size_t kPayloadOffset = 2;

}  // namespace

SimMicrophone::SimMicrophone() = default;
SimMicrophone::~SimMicrophone() = default;

void SimMicrophone::speak(const std::vector<int16_t>& samples) {
  speech_.insert(speech_.end(), samples.begin(), samples.end());
}

bool SimMicrophone::speakFile(const std::string& path, std::string& error) {
  audiotools::WavFile wav;
  if (!audiotools::WavFile::read(path, wav, error)) return false;
  // Only rate and channel count are checked here; anything else is left to the WAV reader.
  if (wav.sampleRate != 16000 || wav.channels != 1) {
    error = path + " is " + std::to_string(wav.sampleRate) + " Hz, " +
            std::to_string(wav.channels) + " channels; the device records 16000 Hz mono";
    return false;
  }
  speak(wav.samples);
  return true;
}

void SimMicrophone::startStream() {
  // The format is copied at stream start, so setPcm during a stream takes effect only on the next
  // one.
  streamPcm_ = pcm_;
  encoder_ = std::make_unique<audiotools::SbcVariantEncoder>();
}

std::size_t SimMicrophone::endStream() {
  const std::size_t dropped = speech_.size();
  speech_.clear();
  encoder_.reset();
  return dropped;
}

void SimMicrophone::take(std::size_t count, std::vector<int16_t>& out) {
  // Pads with silence: with 10 samples queued and 28 asked for, out holds the 10 samples and 18
  // zeros, and the queue ends empty.
  out.assign(count, 0);
  const std::size_t have = std::min(count, speech_.size());
  std::copy(speech_.begin(), speech_.begin() + static_cast<std::ptrdiff_t>(have), out.begin());
  speech_.erase(speech_.begin(), speech_.begin() + static_cast<std::ptrdiff_t>(have));
}

std::vector<std::vector<uint8_t>> SimMicrophone::nextReports() {
  std::vector<std::vector<uint8_t>> reports;
  std::vector<int16_t> samples;
  if (streamPcm_) {
    for (int r = 0; r < kPcmReportsPerPeriod; ++r) {
      take(kPcmSamples, samples);
      std::vector<uint8_t> report(kReportSize, 0);
      report[0] = 0x1C;
      // 28 samples as 16-bit little-endian fill bytes 2 to 57 of the 64. Byte 1 and the rest stay
      // zero.
      for (std::size_t s = 0; s < kPcmSamples; ++s) {
        const auto bits = static_cast<uint16_t>(samples[s]);
        report[kPayloadOffset + 2 * s] = static_cast<uint8_t>(bits & 0xFF);
        report[kPayloadOffset + 2 * s + 1] = static_cast<uint8_t>(bits >> 8);
      }
      reports.push_back(std::move(report));
    }
    return reports;
  }
  // An encoder is made here if no stream was started, so the encoded path never has to handle a
  // missing one.
  if (!encoder_) encoder_ = std::make_unique<audiotools::SbcVariantEncoder>();
  take(kEncodedSamples, samples);
  // One period takes 240 samples, and every payload the encoder returns becomes its own 0x1B
  // report.
  for (const auto& payload : encoder_->encodeReports(samples.data(), samples.size())) {
    std::vector<uint8_t> report(kReportSize, 0);
    report[0] = 0x1B;
    std::copy(payload.begin(), payload.end(), report.begin() + kPayloadOffset);
    reports.push_back(std::move(report));
  }
  return reports;
}

}  // namespace devsim
