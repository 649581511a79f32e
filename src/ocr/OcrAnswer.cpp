/*
 * Turns the OCR service's JSON body into an OcrResult. An unreadable body or content gives error,
 * and a retCode other than the string "0000" gives noResult. Otherwise the string "words" of each
 * words_result element becomes a line. Parsing uses the non-throwing nlohmann form, so bad JSON
 * yields a discarded value and not an exception.
 */
#include "ocr/OcrAnswer.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

OcrResult fail(OcrResult::Kind kind, std::string detail) {
  OcrResult result;
  result.kind = kind;
  result.detail = std::move(detail);
  return result;
}

// "content" is JSON text; an engine that answers the object itself is read the same way.
std::optional<nlohmann::json> contentOf(const nlohmann::json& answer) {
  const auto it = answer.find("content");
  if (it == answer.end()) return std::nullopt;
  if (it->is_object()) return *it;
  // Any other type becomes null, which parse() reports as content that is not JSON.
  if (!it->is_string()) return nlohmann::json();
  return nlohmann::json::parse(it->get<std::string>(), nullptr, false);
}

}  // namespace

OcrResult OcrAnswer::parse(std::string_view body) {
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    return fail(OcrResult::Kind::error, "answer is not a JSON object");
  }
  const auto code = answer.find("retCode");
  if (code == answer.end() || !code->is_string() || code->get<std::string>() != "0000") {
    return fail(OcrResult::Kind::noResult,
                "retCode " + (code == answer.end() ? "missing" : code->dump()));
  }
  const std::optional<nlohmann::json> content = contentOf(answer);
  if (!content) return fail(OcrResult::Kind::error, "no content");
  if (content->is_discarded() || !content->is_object()) {
    return fail(OcrResult::Kind::error, "content is not JSON");
  }
  OcrResult result;
  result.kind = OcrResult::Kind::lines;
  const auto words = content->find("words_result");
  // A missing or non-array words_result still gives kind lines, just with none, which the
  // controller shows as empty.
  if (words == content->end() || !words->is_array()) return result;
  for (const nlohmann::json& element : *words) {
    if (!element.is_object()) continue;
    const auto text = element.find("words");
    if (text == element.end() || !text->is_string()) continue;
    OCRTraInfo line;
    // IDs count only the kept lines, so skipped elements leave no gaps: "1", "2" and so on.
    line.ID = std::to_string(result.lines.size() + 1);
    line.Content = text->get<std::string>();
    result.lines.push_back(std::move(line));
  }
  return result;
}
