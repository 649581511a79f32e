// Any bytes, any length: first as one frame for the decoder (its state kept across inputs, as in
// the program), then as the payload of an encoded audio report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/DeviceFrameAssembler.h"
#include "audio/SbcDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static audio::SbcDecoder decoder;
  // An exact-size copy, so a read past the length trips the address sanitizer.
  const std::vector<uint8_t> frame(data, data + size);
  if (decoder.decode(frame.data(), frame.size()) == 0) {
    const auto& info = decoder.frameInfo();
    if (info.frameLength() > size ||
        info.samplesPerFrame() > audio::SbcDecoder::kMaxSamplesPerFrame) {
      __builtin_trap();
    }
  }
  audio::DeviceFrameAssembler::Pcm pcm;
  audio::DeviceFrameAssembler::decodeReport(decoder, frame.data(), frame.size(), pcm);
  return 0;
}
