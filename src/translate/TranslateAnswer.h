#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a translation service answered, read from its body.
struct TranslateAnswer {
  bool ok = false;
  std::string text;   // the translation when ok
  std::string error;  // the log line when not ok
  int64_t logType = 13;
};

namespace TranslateAnswers {

// The maker's relay: {"retCode": "0000", "content": "..."}; any other retCode is its error.
TranslateAnswer parseRelay(std::string_view body);
// The general API: {"trans_result": [{"src": "...", "dst": "..."}, ...]} joined without
// separators, or {"error_code": "54001", "error_msg": "..."}.
TranslateAnswer parseApi(std::string_view body);

}  // namespace TranslateAnswers
