// Any body as the OCR service's answer: the parser never crashes, lines come only with a
// recognised answer, are numbered 1, 2, 3... and hold no more text than the body carried.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ocr/OcrAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const OcrResult result = OcrAnswer::parse(body);
  if (result.kind != OcrResult::Kind::lines && !result.lines.empty()) std::abort();
  std::size_t text = 0;
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    if (result.lines[i].ID != std::to_string(i + 1) || result.lines[i].isCheck) std::abort();
    text += result.lines[i].Content.size();
  }
  // Escapes only shrink text, and the content's own escapes sit inside the body's.
  if (text > body.size()) std::abort();
  return 0;
}
