/*
 * Runs the outside audio tools through the shell inside a private temporary folder and reads back
 * what they write, so tests can compare against these peers. The constructor makes the folder, and
 * the destructor removes it unless the fallback /tmp is in use. run executes each command line in
 * that folder, and makeSpeech and makeTones build their input files through it. readAu, readWav
 * and readBytes load the results, and snrAfterGainFit and bestSnrOverLags score a decoded signal
 * against its source.
 */
#include "PeerTools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "WavFile.h"

namespace {

// `command -v` exits with 0 only when the name resolves; its output is discarded.
bool haveTool(const std::string& name) {
  const std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Reads a big-endian 32-bit value, so the caller must ensure at + 3 < b.size(). Casting the first
// byte to uint32_t keeps its shift by 24 out of the int sign bit.
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

}  // namespace

// mkdtemp fills in the XXXXXX in place and returns null on failure, in which case /tmp is used.
PeerTools::PeerTools() {
  char pattern[] = "/tmp/tessaly-audio-XXXXXX";
  const char* made = mkdtemp(pattern);
  dir_ = made ? made : "/tmp";
}

// The guard keeps the shared /tmp from being removed, and the error_code overload does not throw.
PeerTools::~PeerTools() {
  std::error_code ignored;
  if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ignored);
}

// Joins the missing names with commas, e.g. "missing audio tools: sox, sbcdec (…)".
std::string PeerTools::missingTools() {
  std::string missing;
  for (const char* tool : {"espeak-ng", "sox", "sbcenc", "sbcdec"}) {
    if (!haveTool(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  if (missing.empty()) return {};
  return "missing audio tools: " + missing + " (scripts/install-deps installs them)";
}

bool PeerTools::run(const std::string& command) {
  const std::string log = path("command.log");
  // The cd makes relative file names land in the private folder. The parentheses send the output
  // of a whole compound command to the log, which each run overwrites.
  const std::string line = "cd '" + dir_ + "' && ( " + command + " ) >'" + log + "' 2>&1";
  const int status = std::system(line.c_str());
  if (status == 0) return true;
  std::ifstream in(log);
  lastError_ = command + " failed: " +
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return false;
}

// For two channels, the mono speech, a copy delayed 0.013 s (208 samples at 16 kHz) at 0.6 volume,
// are merged into two channels with -M and trimmed to the first 4 seconds.
bool PeerTools::makeSpeech(const std::string& name, int channels) {
  const std::string text =
      "Voice typing turns speech into text. The quick brown fox jumps over the lazy dog, "
      "while seven bright zebras quietly explore the hazy marsh.";
  if (!run("espeak-ng -w speech-raw.wav \"" + text + "\"")) return false;
  if (channels == 1) {
    return run("sox speech-raw.wav -r 16000 -c 1 -b 16 -e signed-integer " + name);
  }
  return run(
      "sox speech-raw.wav -r 16000 -c 1 -b 16 speech-mono.wav && "
      "sox speech-mono.wav speech-late.wav delay 0.013 vol 0.6 && "
      "sox -M speech-mono.wav speech-late.wav -b 16 -e signed-integer " +
      name + " trim 0 4");
}

// Makes 1.5 seconds of the given synth effect, scaled by 0.4.
bool PeerTools::makeTones(const std::string& name, const std::string& synth, int channels) {
  return run("sox -n -r 16000 -c " + std::to_string(channels) + " -b 16 -e signed-integer " + name +
             " synth 1.5 " + synth + " vol 0.4");
}

// Accepts only a header of at least 24 bytes with the AU magic number and encoding 3, which is
// 16-bit linear PCM. The data offset sits at byte 4 and the channel count at byte 20, and samples
// are big-endian.
bool PeerTools::readAu(const std::string& file, std::vector<int16_t>& samples, int& channels) {
  const std::vector<uint8_t> b = readBytes(file);
  if (b.size() < 24 || be32(b, 0) != 0x2E736E64u || be32(b, 12) != 3) return false;
  const std::size_t offset = be32(b, 4);
  channels = static_cast<int>(be32(b, 20));
  // An offset past the end is rejected, and an offset equal to the size yields no samples; a
  // trailing odd byte is skipped.
  if (offset > b.size()) return false;
  samples.clear();
  for (std::size_t i = offset; i + 1 < b.size(); i += 2) {
    samples.push_back(static_cast<int16_t>((b[i] << 8) | b[i + 1]));
  }
  return true;
}

// The reader's error text is discarded, and on success the samples are moved out.
bool PeerTools::readWav(const std::string& file, std::vector<int16_t>& samples) {
  audiotools::WavFile wav;
  std::string error;
  if (!audiotools::WavFile::read(file, wav, error)) return false;
  samples = std::move(wav.samples);
  return true;
}

std::vector<uint8_t> PeerTools::readBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// g = Σrt/Σtt is the least-squares gain that minimises Σ(r − g·t)², and the residual expands to rr
// − 2g·rt + g²·tt. Only the overlap of reference with test shifted by lag is counted. If test
// equals reference/2, then g = 2 and the noise is 0, so the result is 1000. No overlap or a silent
// test gives -1000.
double snrAfterGainFit(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                       std::size_t lag, double* gain) {
  double rt = 0, tt = 0, rr = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < reference.size() && i + lag < test.size(); ++i, ++n) {
    const double r = reference[i];
    const double t = test[i + lag];
    rt += r * t;
    tt += t * t;
    rr += r * r;
  }
  if (n == 0 || tt == 0) return -1000;
  const double g = rt / tt;
  if (gain) *gain = g;
  const double noise = rr - 2 * g * rt + g * g * tt;
  if (noise <= 0) return 1000;
  return 10 * std::log10(rr / noise);
}

// The strict comparison keeps the smallest lag on ties, and lag is left unchanged if every lag
// scores -1000.
double bestSnrOverLags(const std::vector<int16_t>& reference, const std::vector<int16_t>& test,
                       std::size_t maxLag, std::size_t& lag) {
  double best = -1000;
  for (std::size_t l = 0; l <= maxLag; ++l) {
    const double snr = snrAfterGainFit(reference, test, l);
    if (snr > best) {
      best = snr;
      lag = l;
    }
  }
  return best;
}
