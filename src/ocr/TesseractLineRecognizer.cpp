/*
 * Reads the lines of one PNG with Tesseract and Leptonica. The header is checked against the size
 * limits before decoding, then the image is turned grey and a layout-only pass measures the median
 * text-line height. scaleFor turns that height into the factor for the full reading. The Tesseract
 * instance is initialised at the first image and reused, and Clear() after each image leaves it
 * ready for the next.
 */
#include "ocr/TesseractLineRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Leptonica images freed on every path.
struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct BoxaDeleter {
  void operator()(Boxa* boxes) const { boxaDestroy(&boxes); }
};

OcrResult error(std::string detail) {
  OcrResult result;
  result.kind = OcrResult::Kind::error;
  result.detail = std::move(detail);
  return result;
}

// Strips spaces, newlines and tabs at both ends and turns null into an empty string; two spaces,
// then ab, then a newline become just ab.
std::string trimmed(const char* text) {
  std::string line = text ? text : "";
  const auto notSpace = [](unsigned char c) { return c != ' ' && c != '\n' && c != '\t'; };
  line.erase(line.begin(), std::find_if(line.begin(), line.end(), notSpace));
  line.erase(std::find_if(line.rbegin(), line.rend(), notSpace).base(), line.end());
  return line;
}

}  // namespace

class TesseractLineRecognizer::Api {
 public:
  tesseract::TessBaseAPI api;
};

TesseractLineRecognizer::TesseractLineRecognizer(std::string dataPath, std::string languages)
    : dataPath_(std::move(dataPath)), languages_(std::move(languages)) {}

TesseractLineRecognizer::~TesseractLineRecognizer() {
  if (api_) api_->api.End();
}

// Example: a 2000×1500 image with median 12 starts at 3. Then 3,000,000 × 9 exceeds 24,000,000, so
// the factor drops to 2, where 12,000,000 fits. A median of 16 or more gives 1.
int TesseractLineRecognizer::scaleFor(int width, int height, std::optional<int> medianLineHeight) {
  // Tesseract reads lines of some 20 pixels and more well; below that it loses characters,
  // and a layout pass that finds no line at all usually means the text is smaller still.
  int scale = 1;
  if (!medianLineHeight || *medianLineHeight < kSmallLineHeight) scale = 3;
  // long long keeps width times height, and that product times the squared scale, from overflowing
  // int.
  const long long pixels = static_cast<long long>(width) * height;
  while (scale > 1 && pixels * scale * scale > kMaxScaledPixels) --scale;
  return scale;
}

OcrResult TesseractLineRecognizer::recognize(const std::string& png) {
  // The header first: a hostile PNG may claim a size that decoding would try to allocate.
  const auto* bytes = reinterpret_cast<const l_uint8*>(png.data());
  l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
  if (png.empty() ||
      pixReadHeaderMem(bytes, png.size(), &format, &width, &height, &bps, &spp, &colormap) != 0) {
    return error("not an image");
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<long long>(width) * height > kMaxPixels) {
    return error("image of " + std::to_string(width) + "x" + std::to_string(height) +
                 " is too large");
  }
  PixPtr image(pixReadMem(bytes, png.size()));
  if (!image) return error("not an image");
  // A failed Init leaves api_ empty, so the next image tries again and reports unavailable again.
  if (!api_) {
    auto api = std::make_unique<Api>();
    // Init prints its complaints to stderr; keep ours to the log.
    if (api->api.Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), languages_.c_str(),
                      tesseract::OEM_LSTM_ONLY) != 0) {
      OcrResult result = error("Tesseract data for " + languages_ + " is missing");
      result.kind = OcrResult::Kind::unavailable;
      return result;
    }
    api->api.SetVariable("debug_file", "/dev/null");
    api->api.SetPageSegMode(tesseract::PSM_AUTO);
    api_ = std::move(api);
  }
  // pixConvertTo8 gives an 8-bit grey image, which pixScaleGrayLI below requires.
  PixPtr grey(pixConvertTo8(image.get(), 0));
  if (!grey) return error("cannot convert the image to grey");
  tesseract::TessBaseAPI& api = api_->api;

  // A layout pass alone tells how high the lines are.
  api.SetImage(grey.get());
  // 96 dpi for the unscaled image; the scaled one below is given 96 times the factor, so the
  // stated resolution follows the enlarged pixels.
  api.SetSourceResolution(96);
  std::optional<int> median;
  std::unique_ptr<Boxa, BoxaDeleter> boxes(
      api.GetComponentImages(tesseract::RIL_TEXTLINE, true, nullptr, nullptr));
  if (boxes && boxaGetCount(boxes.get()) > 0) {
    std::vector<int> heights;
    for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
      l_int32 x = 0, y = 0, w = 0, h = 0;
      if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) == 0) heights.push_back(h);
    }
    if (!heights.empty()) {
      // The partial sort puts the element at index size/2 in place: heights 10, 12, 30, 40 give
      // 30, the upper of the two middle values.
      std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
      median = heights[heights.size() / 2];
    }
  }
  const int scale = scaleFor(width, height, median);
  PixPtr scaled;
  if (scale > 1) {
    scaled.reset(pixScaleGrayLI(grey.get(), static_cast<float>(scale), static_cast<float>(scale)));
    if (!scaled) return error("cannot scale the image");
    api.SetImage(scaled.get());
    api.SetSourceResolution(96 * scale);
  }
  if (api.Recognize(nullptr) != 0) {
    // Cleared on this path too, so the image is released and the next call starts fresh.
    api.Clear();
    return error("Tesseract could not read the image");
  }
  OcrResult result;
  result.kind = OcrResult::Kind::lines;
  result.detail = "read at " + std::to_string(scale) + "x";
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it) {
    do {
      const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      std::string line = trimmed(text.get());
      // Blank lines are skipped before numbering, so IDs stay consecutive from 1.
      if (line.empty()) continue;
      OCRTraInfo info;
      info.ID = std::to_string(result.lines.size() + 1);
      info.Content = std::move(line);
      result.lines.push_back(std::move(info));
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api.Clear();
  return result;
}
