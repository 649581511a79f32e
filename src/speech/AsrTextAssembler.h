#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/AsrResultParser.h"

// Turns the results of one utterance into settled text and the text still open to change, by
// dynamic correction (results that replace earlier ones) and typing mode (0 as it comes, 1 a
// whole sentence at a time).
class AsrTextAssembler {
 public:
  struct Settled {
    std::string text;
    bool last = false;
    bool operator==(const Settled&) const = default;
  };
  // What to report for one result, in this order: the settled pieces, then the reviser text.
  struct Output {
    std::vector<Settled> results;
    std::optional<std::string> reviserText;
  };

  Output take(const AsrResult& result, bool dynamicCorr, int64_t typingMode);
  void clear();

  const std::string& corrStr() const { return corrStr_; }
  const std::string& finallyStr() const { return finallyStr_; }

 private:
  Output corrected(const AsrResult& result, bool wholeSentence);
  Output uncorrected(const AsrResult& result, bool wholeSentence);

  std::string corrStr_;     // the segment still open to correction
  std::string finallyStr_;  // settled text of the sentence, whole-sentence mode
};
