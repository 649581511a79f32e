/*
 * Reads replies from the dictation service. codeOf extracts only the reply code, while parse
 * extracts the status, recognised text and pgs field of a reply whose code is absent or 0. Bad
 * JSON is detected without exceptions, and missing or wrong-typed members give 0 or empty text.
 */
#include "speech/AsrResultParser.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/QvUtils.h"

namespace {

using Json = nlohmann::json;

// Turns any JSON value into an int64 with clamping. For example, unsigned 2^64−1 gives INT64_MAX,
// 3.9 gives 3, −3.9 gives −3, true gives 1, and null or an array gives 0.
int64_t integerOf(const Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d)) return d > 0 ? 1 : (d < 0 ? -1 : 0);  // never read as success
    // 9.2e18 is just under INT64_MAX (about 9.22e18), so larger doubles are clamped before the
    // cast can overflow.
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) return QvUtils::integerValue(value.get_ref<const std::string&>());
  return 0;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Joins every w of every cw of every ws entry, in order, skipping entries that lack these members
// or have the wrong type.
std::string wordsOf(const Json* result) {
  std::string text;
  const Json* ws = result ? member(*result, "ws") : nullptr;
  if (!ws || !ws->is_array()) return text;
  for (const Json& word : *ws) {
    const Json* cw = member(word, "cw");
    if (!cw || !cw->is_array()) continue;
    for (const Json& candidate : *cw) {
      const Json* w = member(candidate, "w");
      if (w && w->is_string()) text += w->get_ref<const std::string&>();
    }
  }
  return text;
}

std::optional<Json> parseJson(const std::string& message) {
  Json json = Json::parse(message, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

}  // namespace

int64_t AsrResultParser::codeOf(const std::string& message) {
  auto json = parseJson(message);
  // An unparseable message or a missing code gives 0.
  if (!json) return 0;
  const Json* code = member(*json, "code");
  return code ? integerOf(*code) : 0;
}

std::optional<AsrResult> AsrResultParser::parse(const std::string& message) {
  auto json = parseJson(message);
  if (!json) return std::nullopt;
  const Json* code = member(*json, "code");
  // A non-zero code rejects the reply, while a missing code is taken as success.
  if (code && integerOf(*code) != 0) return std::nullopt;
  AsrResult out;
  const Json* data = member(*json, "data");
  if (const Json* status = data ? member(*data, "status") : nullptr)
    out.status = integerOf(*status);
  const Json* result = data ? member(*data, "result") : nullptr;
  out.text = wordsOf(result);
  if (const Json* pgs = result ? member(*result, "pgs") : nullptr; pgs && pgs->is_string()) {
    out.pgs = pgs->get<std::string>();
  }
  return out;
}
