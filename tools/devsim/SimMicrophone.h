#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace audiotools {
class SbcVariantEncoder;
}

namespace devsim {

// What the simulated device hears and how it sends it: speech waits in a queue (16 kHz mono)
// until the device records, and each report takes the next samples, silence once the queue is
// empty. Encoded reports 0x1B carry 240 samples (15 ms) made by the SBC-variant test encoder;
// PCM reports 0x1C carry 28 samples (1.75 ms).
class SimMicrophone {
 public:
  static constexpr std::size_t kEncodedSamples = 240;
  static constexpr std::size_t kPcmSamples = 28;
  static constexpr int64_t kEncodedPeriodMs = 15;  // one report
  static constexpr int64_t kPcmPeriodMs = 7;       // four reports
  static constexpr int kPcmReportsPerPeriod = 4;

  SimMicrophone();
  ~SimMicrophone();

  // The format of the next stream; a running stream keeps its own.
  void setPcm(bool pcm) { pcm_ = pcm; }
  bool pcm() const { return pcm_; }

  void speak(const std::vector<int16_t>& samples);
  // False, with the reason, when the file is not a 16 kHz mono 16-bit WAV.
  bool speakFile(const std::string& path, std::string& error);
  std::size_t queuedSamples() const { return speech_.size(); }

  // A stream starts with a fresh encoder; its end drops what was not said yet.
  void startStream();
  std::size_t endStream();
  bool streamPcm() const { return streamPcm_; }
  int64_t periodMs() const { return streamPcm_ ? kPcmPeriodMs : kEncodedPeriodMs; }
  // The reports of one period of the running stream, 64 bytes each, report id first.
  std::vector<std::vector<uint8_t>> nextReports();

 private:
  void take(std::size_t count, std::vector<int16_t>& out);

  bool pcm_ = false;
  bool streamPcm_ = false;
  std::deque<int16_t> speech_;
  std::unique_ptr<audiotools::SbcVariantEncoder> encoder_;
};

}  // namespace devsim
