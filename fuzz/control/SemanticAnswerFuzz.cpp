// Any body as an answer of the semantic service, and as an IP-location answer: the parsers
// never crash and never return more than their caps, and decoded text is never longer than the
// body it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/QvNativeInfo.h"
#include "control/SemanticAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (const auto results = parseSemanticAnswer(body)) {
    if (results->size() > 16) std::abort();
    for (const auto& result : *results) {
      if (result.semantic.size() > 16 || result.text.size() > body.size()) std::abort();
      for (const auto& element : result.semantic) {
        if (element.sceneSlots.size() > 64) std::abort();
      }
    }
  }
  if (const auto place = QvNativeInfo::parseLocation(body)) {
    if (place->first.size() + place->second.size() > body.size()) std::abort();
  }
  if (QvNativeInfo::replaceUnicode(body).size() > body.size()) std::abort();
  return 0;
}
