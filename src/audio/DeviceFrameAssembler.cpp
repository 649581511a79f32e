/*
 * Rebuilds each of the payload's three device frames by putting the fixed three-byte header back
 * in front of its 20-byte slice. It decodes them with the caller's decoder, whose state carries
 * from one frame to the next, so pieces go in order. Each piece's 80 samples are written into its
 * own slot of out.
 */
#include "audio/DeviceFrameAssembler.h"

#include <algorithm>
#include <cstring>

namespace audio {

void DeviceFrameAssembler::decodeReport(SbcDecoder& decoder, const uint8_t* payload,
                                        std::size_t length, Pcm& out) {
  out.fill(0);
  uint8_t frame[kFrameSize];
  std::memcpy(frame, kHeader.data(), kHeader.size());
  for (std::size_t piece = 0; piece < kPiecesPerReport; ++piece) {
    const std::size_t start = piece * kPieceSize;
    // A 45-byte payload gives pieces of 20, 20 and 5 bytes; a piece starting at or past length
    // gets 0, so only the header is passed to decode.
    const std::size_t available = start < length ? std::min(kPieceSize, length - start) : 0;
    if (available > 0) std::memcpy(frame + kHeader.size(), payload + start, available);
    const int result = decoder.decode(frame, kHeader.size() + available);
    if (result != 0 || decoder.samplesPerFrame() != static_cast<int>(kSamplesPerPiece)) continue;
    const int16_t* samples = decoder.samples(0);
    uint8_t* slot = out.data() + piece * kSamplesPerPiece * 2;
    for (std::size_t i = 0; i < kSamplesPerPiece; ++i) {
      // Going through uint16_t keeps the shift from sign-extending; writing the low byte first
      // makes the output little-endian.
      const auto sample = static_cast<uint16_t>(samples[i]);
      slot[2 * i] = static_cast<uint8_t>(sample & 0xFF);
      slot[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
  }
}

}  // namespace audio
