// The offline recogniser with Debian's Tesseract and its chi_sim and eng data, on images of
// screen text made for the purpose (tests/data/ocr).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ocr/TesseractLineRecognizer.h"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSALY_TEST_DATA_DIR) + "/ocr/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Tesseract may or may not put a space between Latin words and Chinese characters.
std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

std::vector<std::string> lines(const OcrResult& result) {
  std::vector<std::string> out;
  for (const auto& line : result.lines) out.push_back(withoutSpaces(line.Content));
  return out;
}

uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string bigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return bigEndian(static_cast<uint32_t>(data.size())) + type + data +
         bigEndian(crc32(type + data));
}

// A well-formed PNG head that claims width × height grey pixels, with no image data.
std::string claimedPng(uint32_t width, uint32_t height) {
  const std::string header =
      bigEndian(width) + bigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

class TesseractTest : public ::testing::Test {
 protected:
  TesseractLineRecognizer recognizer;
};

TEST_F(TesseractTest, ReadsChineseAndEnglishLinesInOrder) {
  const OcrResult result = recognizer.recognize(fixture("hello.png"));
  ASSERT_EQ(result.kind, OcrResult::Kind::lines) << result.detail;
  ASSERT_EQ(lines(result), (std::vector<std::string>{"HelloOCR你好世界", "4096271831415"}))
      << result.detail;
  EXPECT_EQ(result.lines[0].ID, "1");
  EXPECT_EQ(result.lines[1].ID, "2");
  EXPECT_FALSE(result.lines[0].isCheck);
}

TEST_F(TesseractTest, ASmallCropIsReadEnlarged) {
  // 8-point text: read at its own size Tesseract loses most of the Chinese characters.
  const OcrResult result = recognizer.recognize(fixture("small_crop.png"));
  ASSERT_EQ(result.kind, OcrResult::Kind::lines) << result.detail;
  EXPECT_EQ(result.detail, "read at 3x");
  EXPECT_EQ(lines(result), (std::vector<std::string>{"HelloOCR你好世界", "4096271831415"}));
  // The same instance serves the next image.
  EXPECT_EQ(lines(recognizer.recognize(fixture("hello.png"))).size(), 2u);
}

TEST_F(TesseractTest, BadImagesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* detail;
  };
  const std::string png = fixture("hello.png");
  const std::vector<Case> cases = {
      {"empty", "", "not an image"},
      {"text", "hello, not an image", "not an image"},
      {"cut short", png.substr(0, png.size() / 2), "not an image"},
      {"claims 20000 x 20000", claimedPng(20000, 20000), "too large"},
      {"claims 9000 x 9000", claimedPng(9000, 9000), "too large"},
  };
  for (const Case& c : cases) {
    const OcrResult result = recognizer.recognize(c.bytes);
    EXPECT_EQ(result.kind, OcrResult::Kind::error) << c.name;
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << c.name << ": " << result.detail;
  }
}

TEST(TesseractDataTest, MissingDataMakesTheEngineUnavailable) {
  TesseractLineRecognizer recognizer("/nonexistent/tessdata");
  const std::string png = fixture("hello.png");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const OcrResult result = recognizer.recognize(png);
    EXPECT_EQ(result.kind, OcrResult::Kind::unavailable) << result.detail;
    EXPECT_NE(result.detail.find("chi_sim+eng"), std::string::npos) << result.detail;
  }
}

TEST(TesseractScaleTest, SmallTextIsEnlargedWithinAPixelBudget) {
  struct Case {
    int width;
    int height;
    std::optional<int> median;
    int scale;
  };
  const std::vector<Case> cases = {
      {170, 34, 10, 3},            // a crop of small text
      {170, 34, std::nullopt, 3},  // no line found at its own size
      {280, 64, 19, 1},            // text large enough
      {1920, 1080, 11, 3},         // a capture of small text still fits
      {4000, 3000, 11, 1},         // three times as large would be 108 million pixels
      {3000, 2500, 11, 1},
      {2000, 1500, std::nullopt, 2},  // three times is over the budget, twice is not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TesseractLineRecognizer::scaleFor(c.width, c.height, c.median), c.scale)
        << c.width << "x" << c.height;
  }
}

}  // namespace
