// sbcvariant-encode: a 16 kHz mono 16-bit WAV into the devices' encoded audio, for the device
// simulator and for tests.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "SbcVariantEncoder.h"
#include "WavFile.h"

namespace {

// Exit status 2 marks a wrong command line; every other failure below returns 1.
int usage() {
  std::fprintf(stderr,
               "usage: sbcvariant-encode [--reports] input.wav output\n"
               "  writes the 20-byte device pieces, or with --reports the 60-byte payloads of\n"
               "  encoded audio reports (three pieces each; the input is padded with silence)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool reports = false;
  int arg = 1;
  // The --reports flag is recognized only as the first argument, and exactly two operands must
  // follow it.
  if (arg < argc && std::strcmp(argv[arg], "--reports") == 0) {
    reports = true;
    ++arg;
  }
  if (argc - arg != 2) return usage();
  const std::string input = argv[arg];
  const std::string output = argv[arg + 1];

  audiotools::WavFile wav;
  std::string error;
  if (!audiotools::WavFile::read(input, wav, error)) {
    std::fprintf(stderr, "sbcvariant-encode: %s\n", error.c_str());
    return 1;
  }
  if (wav.sampleRate != 16000 || wav.channels != 1) {
    std::fprintf(stderr, "sbcvariant-encode: %s is %d Hz, %d channels; need 16000 Hz mono\n",
                 input.c_str(), wav.sampleRate, wav.channels);
    return 1;
  }

  audiotools::SbcVariantEncoder encoder;
  // Pads with zero samples to a whole number of units (one frame, or three frames per report) so
  // the encoder never gets a partial frame; a unit of 100 would take 250 samples to 300.
  const std::size_t unit = reports ? 3 * encoder.samplesPerFrame() : encoder.samplesPerFrame();
  wav.samples.resize((wav.samples.size() + unit - 1) / unit * unit, 0);

  std::ofstream out(output, std::ios::binary);
  if (reports) {
    for (const auto& payload : encoder.encodeReports(wav.samples.data(), wav.samples.size())) {
      out.write(reinterpret_cast<const char*>(payload.data()), payload.size());
    }
  } else {
    for (const auto& piece : encoder.encode(wav.samples.data(), wav.samples.size())) {
      out.write(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
  }
  // One check after all the writes covers both an output that could not be opened and a failed
  // write, since a failed stream stays failed.
  if (!out) {
    std::fprintf(stderr, "sbcvariant-encode: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
