// tonecode-say TEXT: writes the tone-code PCM (16 kHz, 16-bit little-endian, mono) of TEXT to
// standard output.
#include <cstdio>

#include "ToneCode.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tonecode-say TEXT > speech.pcm\n");
    return 2;
  }
  const auto bytes = ToneCode::encodeBytes(argv[1]);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
