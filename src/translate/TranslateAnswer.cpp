/*
 * Turns a service's reply body into a TranslateAnswer. One parser handles the relay's
 * retCode/content form, the other the general API's trans_result list or error_code. Neither
 * throws on bad JSON, because parse is asked not to. Every malformed shape becomes a failure with
 * its own log line.
 */
#include "translate/TranslateAnswer.h"

#include <nlohmann/json.hpp>

namespace TranslateAnswers {
namespace {

TranslateAnswer failure(std::string error) {
  return {false, {}, std::move(error)};
}

// Service codes arrive as text or as numbers.
std::string codeText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  // Example: a numeric code 54001 becomes "54001"; a float, null or object keeps its JSON text,
  // such as "null".
  return value.dump();
}

}  // namespace

TranslateAnswer parseRelay(std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return failure("翻译结果错误2");
  if (!json.is_object() || !json.contains("retCode")) return failure("翻译结果错误3");
  const std::string code = codeText(json["retCode"]);
  // Only the exact text "0000" is success; a numeric retCode 0 reads as "0" and fails here.
  if (code != "0000") return failure("翻译结果错误4 " + code);
  auto content = json.find("content");
  if (content == json.end() || !content->is_string()) return failure("翻译结果错误2 no content");
  return {true, content->get<std::string>(), {}};
}

TranslateAnswer parseApi(std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return failure("翻译结果无法解析");
  // error_code takes precedence even when trans_result is also present.
  if (json.contains("error_code")) {
    std::string error = "翻译服务错误 " + codeText(json["error_code"]);
    if (json.contains("error_msg") && json["error_msg"].is_string()) {
      error += " " + json["error_msg"].get<std::string>();
    }
    return failure(error);
  }
  auto results = json.find("trans_result");
  if (results == json.end() || !results->is_array() || results->empty()) {
    return failure("翻译结果为空");
  }
  std::string text;
  for (const auto& item : *results) {
    if (!item.is_object() || !item.contains("dst") || !item["dst"].is_string()) {
      // One malformed item fails the whole answer; no partial translation is returned.
      return failure("翻译结果无法解析");
    }
    text += item["dst"].get<std::string>();
  }
  return {true, text, {}};
}

}  // namespace TranslateAnswers
