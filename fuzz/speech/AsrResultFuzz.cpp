// Any text as a message of the dictation service: the parser and the text assembly never crash,
// never report anything for a message whose code is not 0, and never make more text than came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "speech/AsrResultParser.h"
#include "speech/AsrTextAssembler.h"

namespace {

// The code as an integer, read apart from the parser; none when it is not a plain integer.
bool hasNonZeroIntegerCode(const std::string& message) {
  const nlohmann::json json = nlohmann::json::parse(message, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  auto code = json.find("code");
  if (code == json.end()) return false;
  if (code->is_number_unsigned()) return code->get<uint64_t>() != 0;
  if (code->is_number_integer()) return code->get<int64_t>() != 0;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  const auto parsed = AsrResultParser::parse(message);
  if (!parsed) return 0;
  if (hasNonZeroIntegerCode(message) || AsrResultParser::codeOf(message) != 0) std::abort();
  if (parsed->text.size() > size) std::abort();

  // Every way of assembling: the message twice as a partial result, then as the final one.
  for (bool dynamicCorr : {false, true}) {
    for (int64_t typingMode : {0, 1}) {
      AsrTextAssembler assembler;
      AsrResult partial = *parsed;
      if (partial.status == 2) partial.status = 1;
      std::size_t produced = 0;
      for (int i = 0; i < 2; ++i) {
        auto out = assembler.take(partial, dynamicCorr, typingMode);
        for (const auto& settled : out.results) produced += settled.text.size();
        if (out.results.size() > 1) std::abort();
      }
      AsrResult final = *parsed;
      final.status = 2;
      auto out = assembler.take(final, dynamicCorr, typingMode);
      if (out.results.size() != 1 || !out.results[0].last) std::abort();
      if (produced + out.results[0].text.size() > 3 * parsed->text.size()) std::abort();
      if (!assembler.corrStr().empty() || !assembler.finallyStr().empty()) std::abort();
    }
  }
  return 0;
}
