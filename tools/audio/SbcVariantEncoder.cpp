/*
 * Turns 16-bit mono PCM into SBC frames for tests. encodeFrames buffers samples in pending_ and
 * cuts whole frames. Each encodeFrame runs the polyphase analysis over history_, picks a scale
 * factor per subband, takes bit counts from the shared allocation, packs header, scale factors and
 * quantized samples with BitWriter, and then fills in the CRC byte. encode keeps only variant
 * frames of the device length and strips them into pieces, and encodeReports groups pieces in
 * threes. history_, pending_ and pendingPieces_ carry over between calls, so one encoder follows
 * one continuous stream and its calls must come in stream order.
 */
#include "SbcVariantEncoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/SbcBitAllocation.h"

namespace audiotools {

namespace {

// First half (and the middle tap) of the analysis windows as printed, with the sign of every
// other run of 2M taps flipped; the second half mirrors the first.
constexpr double kHalfWindow8[41] = {
    0.00000000E+00,  1.56575398E-04,  3.43256425E-04,  5.54620202E-04,  8.23919506E-04,
    1.13992507E-03,  1.47640169E-03,  1.78371725E-03,  2.01182542E-03,  2.10371989E-03,
    1.99454554E-03,  1.61656283E-03,  9.02154502E-04,  -1.78805361E-04, -1.64973098E-03,
    -3.49717454E-03, 5.65949473E-03,  8.02941163E-03,  1.04584443E-02,  1.27472335E-02,
    1.46525263E-02,  1.59045603E-02,  1.62208471E-02,  1.53184106E-02,  1.29371806E-02,
    8.85757540E-03,  2.92408442E-03,  -4.91578024E-03, -1.46404076E-02, -2.61098752E-02,
    -3.90751381E-02, -5.31873032E-02, 6.79989431E-02,  8.29847578E-02,  9.75753918E-02,
    1.11196689E-01,  1.23264548E-01,  1.33264415E-01,  1.40753505E-01,  1.45389847E-01,
    1.46955068E-01};
constexpr double kHalfWindow4[21] = {
    0.00000000E+00,  5.36548976E-04, 1.49188357E-03,  2.73370904E-03, 3.83720193E-03,
    3.89205149E-03,  1.86581691E-03, -3.06012286E-03, 1.09137620E-02, 2.04385087E-02,
    2.88757392E-02,  3.21939290E-02, 2.58767811E-02,  6.13245186E-03, -2.88217274E-02,
    -7.76463494E-02, 1.35593274E-01, 1.94987841E-01,  2.46636662E-01, 2.81828203E-01,
    2.94315332E-01};

// Rebuilds the full 10M-tap window from the stored half. runSign undoes the table's flipped runs
// to give the plain symmetric prototype, the upper half mirrors it (tap i copies tap taps-i), and
// the result is flipped again on the same runs. For M = 8, runSign is -1 on taps 16–31 and 48–63,
// so the first half equals the table and tap 60 comes out as table entry 20.
std::vector<double> makeWindow(int subbands) {
  const int taps = 10 * subbands;
  const double* half = subbands == 8 ? kHalfWindow8 : kHalfWindow4;
  auto runSign = [subbands](int i) { return (i / (2 * subbands)) % 2 ? -1.0 : 1.0; };
  std::vector<double> prototype(taps);
  // Only indices 0..taps/2 are read, which is why the tables hold 41 and 21 entries.
  for (int i = 0; i <= taps / 2; ++i) prototype[i] = half[i] * runSign(i);
  for (int i = taps / 2 + 1; i < taps; ++i) prototype[i] = prototype[taps - i];
  std::vector<double> window(taps);
  for (int i = 0; i < taps; ++i) window[i] = prototype[i] * runSign(i);
  if (subbands == 4) window[32] = -window[32];  // as printed, unlike the mirror of tap 8
  return window;
}

// Packs values most significant bit first, continuing inside the last byte across calls and
// appending a zero byte whenever one fills, so a final partial byte is padded with zeros. Writing
// 0b101 in 3 bits to an empty vector gives 0xA0 with used_ = 3. It keeps a reference, so the
// vector must outlive the writer.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void write(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) out_.push_back(0);
      if ((value >> i) & 1u) out_.back() |= static_cast<uint8_t>(0x80u >> used_);
      used_ = (used_ + 1) % 8;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  // Bits already taken in out_.back(); 0 means the next bit starts a new byte.
  int used_ = 0;
};

// CRC-8, x^8 + x^4 + x^3 + x^2 + 1, initial value 0x0F, over the first `bits` bits of data.
uint8_t crc8(const std::vector<uint8_t>& data, std::size_t bits) {
  uint8_t crc = 0x0F;
  // Bit-serial, most significant bit of each byte first. 0x1D is the polynomial without its x^8
  // term, applied when the bit shifted out differs from the input bit, so bits need not be a
  // multiple of 8.
  for (std::size_t i = 0; i < bits; ++i) {
    const bool bit = (data[i / 8] >> (7 - i % 8)) & 1u;
    const bool top = crc & 0x80;
    crc = static_cast<uint8_t>(crc << 1);
    if (top != bit) crc ^= 0x1D;
  }
  return crc;
}

}  // namespace

// Window and history are sized from subbands, and any value other than 4 gets the 80-tap 8-band
// window. history_ starts at zero, so the first frame is filtered as if silence came before it.
// Variant settings force 10 blocks whatever was passed, so isValid's variant check then holds.
SbcVariantEncoder::SbcVariantEncoder(const SbcEncoderSettings& settings)
    : settings_(settings),
      window_(makeWindow(settings.subbands == 4 ? 4 : 8)),
      history_(window_.size(), 0.0) {
  if (settings_.variant) settings_.blocks = 10;
}

// The limits match the header fields: block counts map to a 2-bit code, frequencyIndex fits 2
// bits, and bitpool 2..16M fits its 8-bit field (at most 128 for M = 8).
bool SbcVariantEncoder::isValid(const SbcEncoderSettings& s) {
  const bool blocksOk = s.variant
                            ? s.blocks == 10
                            : (s.blocks == 4 || s.blocks == 8 || s.blocks == 12 || s.blocks == 16);
  return blocksOk && (s.subbands == 4 || s.subbands == 8) && s.bitpool >= 2 &&
         s.bitpool <= 16 * s.subbands && s.frequencyIndex >= 0 && s.frequencyIndex <= 3;
}

// Always one mono channel, so the scale factor and bit tables use only row 0.
audio::SbcFrameInfo SbcVariantEncoder::frameInfo() const {
  audio::SbcFrameInfo info;
  info.frequencyIndex = settings_.frequencyIndex;
  info.blocks = settings_.blocks;
  info.channelMode = audio::SbcChannelMode::Mono;
  info.allocation = settings_.allocation;
  info.subbands = settings_.subbands;
  info.bitpool = settings_.bitpool;
  info.channels = 1;
  return info;
}

// Textbook analysis: shift in M samples (oldest at the highest index), window, fold the five
// runs of 2M, matrix with cos((k + 0.5)(i - M/2)pi/M).
void SbcVariantEncoder::analyse(const int16_t* samples, double out[][audio::kSbcMaxSubbands]) {
  const int m = settings_.subbands;
  const int taps = 10 * m;
  for (int blk = 0; blk < settings_.blocks; ++blk) {
    // Moves history_ up by m, dropping the oldest m samples, then stores the block's samples
    // reversed so the newest sits at index 0. Reads blocks × m samples in all.
    std::copy_backward(history_.begin(), history_.end() - m, history_.end());
    for (int i = 0; i < m; ++i) history_[m - 1 - i] = samples[blk * m + i];
    double y[2 * audio::kSbcMaxSubbands] = {};
    // The five runs of 2M taps fold into y; for M = 8, tap 37 adds into y[5].
    for (int i = 0; i < taps; ++i) y[i % (2 * m)] += window_[i] * history_[i];
    for (int k = 0; k < m; ++k) {
      double sum = 0;
      for (int i = 0; i < 2 * m; ++i) {
        sum += std::cos((k + 0.5) * (i - m / 2.0) * std::numbers::pi / m) * y[i];
      }
      out[blk][k] = sum;
    }
  }
}

// Needs samplesPerFrame() readable samples; invalid settings return empty before history_ is
// touched.
std::vector<uint8_t> SbcVariantEncoder::encodeFrame(const int16_t* samples) {
  if (!isValid(settings_)) return {};
  const int m = settings_.subbands;
  const int blocks = settings_.blocks;
  double subband[audio::kSbcMaxBlocks][audio::kSbcMaxSubbands];
  analyse(samples, subband);

  const audio::SbcFrameInfo info = frameInfo();
  audio::SbcSubbandTable scaleFactors{};
  for (int sb = 0; sb < m; ++sb) {
    double peak = 0;
    for (int blk = 0; blk < blocks; ++blk) peak = std::max(peak, std::fabs(subband[blk][sb]));
    // Takes the smallest s whose 2^(s+1) exceeds the peak, capped at 15. A peak of 5.0 steps s
    // from 0 to 1 to 2 and stops because 8 > 5; a silent subband keeps 0.
    int s = 0;
    while (s < 15 && std::ldexp(1.0, s + 1) <= peak) ++s;
    scaleFactors[0][sb] = static_cast<uint8_t>(s);
  }
  audio::SbcSubbandTable bits{};
  audio::SbcBitAllocation::compute(info, scaleFactors, bits);

  std::vector<uint8_t> frame;
  BitWriter writer(frame);
  // Byte 0 is the sync word. For standard frames, blocks 4, 8, 12 and 16 give codes 0–3, while the
  // variant writes code 3 with 10 blocks.
  writer.write(settings_.variant ? 0xAD : 0x9C, 8);
  const int blocksField = settings_.variant ? 3 : blocks / 4 - 1;
  // Byte 1 holds frequency (2 bits), block code (2), channel mode (2), allocation (1) and subband
  // flag (1). Byte 2 is the bitpool, so the placeholder is byte 3 and the scale factors start at
  // byte 4, two per byte.
  writer.write(static_cast<uint32_t>(settings_.frequencyIndex), 2);
  writer.write(static_cast<uint32_t>(blocksField), 2);
  writer.write(0, 2);  // mono
  writer.write(static_cast<uint32_t>(settings_.allocation), 1);
  writer.write(m == 8 ? 1 : 0, 1);
  writer.write(static_cast<uint32_t>(settings_.bitpool), 8);
  writer.write(0, 8);  // CRC, filled in below
  for (int sb = 0; sb < m; ++sb) writer.write(scaleFactors[0][sb], 4);

  // Samples go block by block, then subband by subband; a subband given 0 bits sends nothing.
  for (int blk = 0; blk < blocks; ++blk) {
    for (int sb = 0; sb < m; ++sb) {
      const int b = bits[0][sb];
      if (b == 0) continue;
      const double levels = std::ldexp(1.0, b) - 1.0;
      const double scale = std::ldexp(1.0, scaleFactors[0][sb] + 1);
      // Maps the range -scale..scale onto 0..levels. With 4 bits, levels is 15, a zero sample
      // gives floor(7.5) = 7, and a sample at +scale gives 15, which is clamped to 14.
      const double q = std::floor((subband[blk][sb] / scale + 1.0) * levels / 2.0);
      writer.write(static_cast<uint32_t>(std::clamp(q, 0.0, levels - 1.0)), b);
    }
  }

  // The CRC covers bytes 1 and 2 and the scale factors.
  std::vector<uint8_t> covered(frame.begin() + 1, frame.begin() + 3);
  // covered holds bytes 1–2 plus M/2 scale-factor bytes, exactly 16 + 4M bits (32 for M = 4, 48
  // for M = 8), leaving out the sync byte and the placeholder.
  covered.insert(covered.end(), frame.begin() + 4, frame.begin() + 4 + m / 2);
  frame[3] = crc8(covered, 16 + 4 * static_cast<std::size_t>(m));
  return frame;
}

// Invalid settings return nothing and buffer nothing. With 80 samples per frame, 200 samples give
// two frames and leave 40 in pending_.
std::vector<std::vector<uint8_t>> SbcVariantEncoder::encodeFrames(const int16_t* pcm,
                                                                  std::size_t n) {
  std::vector<std::vector<uint8_t>> frames;
  if (!isValid(settings_)) return frames;
  pending_.insert(pending_.end(), pcm, pcm + n);
  const auto perFrame = static_cast<std::size_t>(samplesPerFrame());
  std::size_t used = 0;
  while (pending_.size() - used >= perFrame) {
    frames.push_back(encodeFrame(pending_.data() + used));
    used += perFrame;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  return frames;
}

std::vector<SbcVariantEncoder::Piece> SbcVariantEncoder::encode(const int16_t* pcm, std::size_t n) {
  std::vector<Piece> pieces;
  if (!settings_.variant) return pieces;
  // A frame of any other length is dropped although its samples are used up. 23 bytes is 4 header
  // bytes, 4 scale-factor bytes and 15 bytes, which is 10 blocks of 12 bits at the default
  // bitpool. Each piece starts at the CRC byte.
  for (const auto& frame : encodeFrames(pcm, n)) {
    if (frame.size() != 3 + kPieceSize) continue;  // only the devices' 23-byte frames split
    Piece piece;
    std::copy(frame.begin() + 3, frame.end(), piece.begin());
    pieces.push_back(piece);
  }
  return pieces;
}

// Leftover pieces wait in pendingPieces_: four pieces make one 60-byte report and leave one
// waiting.
std::vector<SbcVariantEncoder::ReportPayload> SbcVariantEncoder::encodeReports(const int16_t* pcm,
                                                                               std::size_t n) {
  for (const auto& piece : encode(pcm, n)) pendingPieces_.push_back(piece);
  std::vector<ReportPayload> reports;
  std::size_t used = 0;
  while (pendingPieces_.size() - used >= 3) {
    ReportPayload payload;
    for (std::size_t i = 0; i < 3; ++i) {
      std::copy(pendingPieces_[used + i].begin(), pendingPieces_[used + i].end(),
                payload.begin() + static_cast<std::ptrdiff_t>(i * kPieceSize));
    }
    reports.push_back(payload);
    used += 3;
  }
  pendingPieces_.erase(pendingPieces_.begin(),
                       pendingPieces_.begin() + static_cast<std::ptrdiff_t>(used));
  return reports;
}

}  // namespace audiotools
