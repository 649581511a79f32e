#pragma once

#include <string_view>

#include "ocr/OcrResult.h"

// Reads the maker's OCR service answer: {"retCode": "0000", "content": "<JSON text>"}, where
// content carries the recognition engine's {"words_result": [{"words": "..."}, ...]}.
namespace OcrAnswer {

OcrResult parse(std::string_view body);

}  // namespace OcrAnswer
