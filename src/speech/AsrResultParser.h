#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One recognition result as the dictation service sends it.
struct AsrResult {
  int64_t status = 0;  // 2 = the final result of the utterance
  std::string text;    // every candidate of every word, in order
  std::string pgs;     // "apd" opens a new segment, "rpl" replaces the open one
  bool operator==(const AsrResult&) const = default;
};

// Reads the service's messages; anything that is not a successful result is none.
class AsrResultParser {
 public:
  static std::optional<AsrResult> parse(const std::string& message);
  // The code of a message read as text would be: numbers as they are, text by its leading
  // integer, anything else 0.
  static int64_t codeOf(const std::string& message);
};
