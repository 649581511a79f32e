// Any body as an answer of either translation service: the parsers never crash, an answer is
// either a translation or an error line, and the general API's translation is never longer
// than the body it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/FormEncoding.h"
#include "translate/TranslateAnswer.h"

namespace {

void check(const TranslateAnswer& answer) {
  if (answer.ok != answer.error.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  check(TranslateAnswers::parseRelay(body));
  const TranslateAnswer api = TranslateAnswers::parseApi(body);
  check(api);
  // JSON escapes can only shrink text ("\u4f60" is six bytes for three).
  if (api.ok && api.text.size() > body.size()) std::abort();
  // The same bytes as a form value survive encoding.
  FormEncoding::Fields decoded;
  if (!FormEncoding::decodeForm(FormEncoding::encodeForm({{"q", body}}), decoded) ||
      decoded.size() != 1 || decoded[0].second != body) {
    std::abort();
  }
  return 0;
}
