#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/SbcFrameInfo.h"

namespace audiotools {

struct SbcEncoderSettings {
  bool variant = true;  // sync word 0xAD and 10 blocks; otherwise standard 0x9C frames
  int blocks = 10;      // standard frames: 4, 8, 12 or 16
  int subbands = 8;     // 4 or 8
  int bitpool = 12;
  audio::SbcAllocation allocation = audio::SbcAllocation::Loudness;
  int frequencyIndex = 0;  // 16000 Hz
};

// Test-side SBC encoder for 16-bit mono PCM: the textbook analysis filter bank in floating point,
// scale factors, the shared bit allocation, and a real header CRC. With the default settings it
// makes what the devices send: 20-byte pieces (a frame without its first three bytes), three of
// them to an encoded audio report.
class SbcVariantEncoder {
 public:
  static constexpr std::size_t kPieceSize = 20;
  using Piece = std::array<uint8_t, kPieceSize>;
  using ReportPayload = std::array<uint8_t, 3 * kPieceSize>;

  explicit SbcVariantEncoder(const SbcEncoderSettings& settings = {});

  int samplesPerFrame() const { return settings_.blocks * settings_.subbands; }
  const SbcEncoderSettings& settings() const { return settings_; }

  // Whole frames for the samples so far; a partial frame's samples wait for the next call.
  std::vector<std::vector<uint8_t>> encodeFrames(const int16_t* pcm, std::size_t n);
  // Device pieces (variant settings only; empty otherwise).
  std::vector<Piece> encode(const int16_t* pcm, std::size_t n);
  // Report payloads of three pieces; pieces short of a whole report wait for the next call.
  std::vector<ReportPayload> encodeReports(const int16_t* pcm, std::size_t n);

  // Encodes samplesPerFrame() samples into one frame; empty when the settings are not valid.
  std::vector<uint8_t> encodeFrame(const int16_t* samples);

  static bool isValid(const SbcEncoderSettings& settings);

 private:
  void analyse(const int16_t* samples, double out[][audio::kSbcMaxSubbands]);
  audio::SbcFrameInfo frameInfo() const;

  SbcEncoderSettings settings_;
  std::vector<double> window_;        // prototype filter, alternate runs of 2M negated
  std::vector<double> history_;       // last 10 x subbands input samples, newest first
  std::vector<int16_t> pending_;      // samples short of a whole frame
  std::vector<Piece> pendingPieces_;  // pieces short of a whole report
};

}  // namespace audiotools
