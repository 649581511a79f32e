/*
 * Builds one utterance's text from its results, keeping the segment open to correction in corrStr_
 * and, in whole-sentence mode, the settled text in finallyStr_. take uses the corrected path when
 * dynamic correction is on. Both paths return settled pieces plus reviser text, and a status-2
 * result flushes the state into one last piece.
 */
#include "speech/AsrTextAssembler.h"

namespace {
constexpr int64_t kFinal = 2;
}

AsrTextAssembler::Output AsrTextAssembler::take(const AsrResult& result, bool dynamicCorr,
                                                int64_t typingMode) {
  // Any typingMode other than 1 is handled as mode 0.
  const bool wholeSentence = typingMode == 1;
  return dynamicCorr ? corrected(result, wholeSentence) : uncorrected(result, wholeSentence);
}

void AsrTextAssembler::clear() {
  corrStr_.clear();
  finallyStr_.clear();
}

AsrTextAssembler::Output AsrTextAssembler::corrected(const AsrResult& result, bool wholeSentence) {
  Output out;
  if (result.status == kFinal) {
    std::string final =
        wholeSentence ? finallyStr_ + corrStr_ + result.text : corrStr_ + result.text;
    clear();
    out.results.push_back({std::move(final), true});
    return out;
  }
  const bool append = result.pgs == "apd";
  if (wholeSentence) {
    // Example: results "a" (apd), "ab" (rpl), "c" (apd) give reviser text "a", "ab", then "abc".
    // Only an apd moves the open segment into finallyStr_.
    if (append) finallyStr_ += corrStr_;
    corrStr_ = result.text;
    out.reviserText = finallyStr_ + corrStr_;
  } else {
    // The open segment is settled once the service opens the next one; nothing to type at the
    // very first segment.
    if (append && !corrStr_.empty()) out.results.push_back({corrStr_, false});
    corrStr_ = result.text;
    out.reviserText = result.text;
  }
  return out;
}

AsrTextAssembler::Output AsrTextAssembler::uncorrected(const AsrResult& result,
                                                       bool wholeSentence) {
  Output out;
  if (result.status == kFinal) {
    std::string final = wholeSentence ? finallyStr_ + result.text : result.text;
    finallyStr_.clear();
    out.results.push_back({std::move(final), true});
    return out;
  }
  if (wholeSentence) {
    finallyStr_ += result.text;
    out.reviserText = finallyStr_;
  } else {
    out.results.push_back({result.text, false});
    out.reviserText = result.text;
  }
  return out;
}
