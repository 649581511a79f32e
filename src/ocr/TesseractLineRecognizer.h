#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/OfflineOcrEngine.h"

// Reads Chinese and English together with Tesseract (Debian's chi_sim and eng data). Screen
// text is small for it: an image whose text lines are low is read in grey at up to three times
// its size, which keeps characters that a 1× reading loses.
//
// What runs where: on the engine queue only; the Tesseract instance is made at the first image
// and kept for the next ones.
class TesseractLineRecognizer final : public OcrLineRecognizer {
 public:
  // dataPath: a tessdata folder, empty for the installed one.
  explicit TesseractLineRecognizer(std::string dataPath = {},
                                   std::string languages = "chi_sim+eng");
  ~TesseractLineRecognizer() override;
  TesseractLineRecognizer(const TesseractLineRecognizer&) = delete;
  TesseractLineRecognizer& operator=(const TesseractLineRecognizer&) = delete;

  OcrResult recognize(const std::string& png) override;

  // The factor to read an image at, from the median height of its text lines (none when the
  // layout found none); the result never exceeds kMaxScaledPixels.
  static int scaleFor(int width, int height, std::optional<int> medianLineHeight);
  static constexpr int kSmallLineHeight = 16;
  // Larger images are refused rather than read for minutes.
  static constexpr int kMaxSide = 16384;
  static constexpr long long kMaxPixels = 40LL * 1000 * 1000;
  static constexpr long long kMaxScaledPixels = 24LL * 1000 * 1000;

 private:
  class Api;
  std::string dataPath_;
  std::string languages_;
  std::unique_ptr<Api> api_;
};
