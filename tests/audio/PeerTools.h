#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the outside audio tools (espeak-ng, sox, sbcenc, sbcdec) in a private temporary folder.
class PeerTools {
 public:
  PeerTools();
  ~PeerTools();
  PeerTools(const PeerTools&) = delete;
  PeerTools& operator=(const PeerTools&) = delete;

  // Empty when every tool is installed, otherwise a message naming the missing ones.
  static std::string missingTools();

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Runs a shell command line; false (with the command's output in lastError()) on failure.
  bool run(const std::string& command);
  const std::string& lastError() const { return lastError_; }

  // Spoken English at 16 kHz, 16-bit; channels 1 or 2 (the second channel is delayed).
  bool makeSpeech(const std::string& name, int channels = 1);
  // sox synth effect arguments, e.g. "sine 440 sine 2500", 16 kHz, 16-bit.
  bool makeTones(const std::string& name, const std::string& synth, int channels = 1);

  static bool readAu(const std::string& path, std::vector<int16_t>& samples, int& channels);
  static bool readWav(const std::string& path, std::vector<int16_t>& samples);
  static std::vector<uint8_t> readBytes(const std::string& path);

 private:
  std::string dir_;
  std::string lastError_;
};

// Signal-to-noise ratio in dB of test against reference after scaling test by the one gain that
// fits it best (returned in gain), with test delayed by lag samples.
double snrAfterGainFit(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                       std::size_t lag = 0, double* gain = nullptr);
// Best SNR over lags 0..maxLag; lag receives the lag found.
double bestSnrOverLags(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                       std::size_t maxLag, std::size_t& lag);
