// tessaly-model-check ACOUSTIC_MODEL LANGUAGE_MODEL DICTIONARY
// Reads a PocketSphinx model and decodes a second of sound with it, so the program learns
// whether the model is usable without risking its own process. Exit 0: usable. Otherwise the
// reason is on the error output.
#include <pocketsphinx.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "ERROR: usage: %s ACOUSTIC_MODEL LANGUAGE_MODEL DICTIONARY\n", argv[0]);
    return 2;
  }
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", argv[1], "-lm", argv[2], "-dict",
                                 argv[3], nullptr);
  if (!config) {
    std::fprintf(stderr, "ERROR: PocketSphinx refused its configuration\n");
    return 1;
  }
  ps_decoder_t* decoder = ps_init(config);
  if (!decoder) {
    std::fprintf(stderr, "ERROR: PocketSphinx cannot read the model in %s\n", argv[1]);
    return 1;
  }
  // A second of a quiet tone with some noise: enough to run every part of the search.
  std::vector<int16> samples(16000);
  unsigned noise = 1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const double tone = 800.0 * std::sin(static_cast<double>(i) * 0.1);
    samples[i] = static_cast<int16>(tone + static_cast<double>((noise >> 16) % 200) - 100.0);
  }
  if (ps_start_utt(decoder) < 0 ||
      ps_process_raw(decoder, samples.data(), samples.size(), FALSE, FALSE) < 0 ||
      ps_end_utt(decoder) < 0) {
    std::fprintf(stderr, "ERROR: PocketSphinx cannot decode with the model in %s\n", argv[1]);
    return 1;
  }
  ps_get_hyp(decoder, nullptr);
  ps_free(decoder);
  cmd_ln_free_r(config);
  return 0;
}
