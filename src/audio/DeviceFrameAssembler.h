#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/SbcDecoder.h"

namespace audio {

// Turns the payload of an encoded audio report (three 20-byte device frames, sent without their
// first three bytes) into 240 samples of 16 kHz PCM, 16-bit little-endian.
class DeviceFrameAssembler {
 public:
  static constexpr std::size_t kPieceSize = 20;
  static constexpr std::size_t kPiecesPerReport = 3;
  static constexpr std::size_t kPayloadSize = kPieceSize * kPiecesPerReport;
  static constexpr std::size_t kSamplesPerPiece = 80;
  static constexpr std::size_t kPcmBytes = kPiecesPerReport * kSamplesPerPiece * 2;
  // Sync word, then 16000 Hz, mono, loudness, 8 subbands, bitpool 12 (10 blocks).
  static constexpr std::array<uint8_t, 3> kHeader = {0xAD, 0x31, 0x0C};
  static constexpr std::size_t kFrameSize = kHeader.size() + kPieceSize;

  using Pcm = std::array<uint8_t, kPcmBytes>;

  // Decodes each whole piece of payload in order into its 160-byte slot of out. A slot whose
  // frame does not decode to 80 samples (a short payload, say) stays silent.
  static void decodeReport(SbcDecoder& decoder, const uint8_t* payload, std::size_t length,
                           Pcm& out);
};

}  // namespace audio
