/*
 * Turns the semantic service's JSON answer into SemanticResult values without throwing. The body
 * is parsed in non-throwing mode. Each level reads only members of the expected type and otherwise
 * falls back to empty strings, empty lists or the default rc. Results, semantic elements and slots
 * are each cut off at a fixed count, and later entries are dropped without notice.
 */
#include "control/SemanticAnswer.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr std::size_t kMaxResults = 16;
constexpr std::size_t kMaxElements = 16;
constexpr std::size_t kMaxSlots = 64;

// Gives an empty string for a non-object, a missing member or a non-string member, so a number
// reads as empty, not as its digits.
std::string text(const json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

SceneSlots readSlots(const json& sceneSlots) {
  SceneSlots out;
  if (!sceneSlots.is_array()) return out;
  for (const auto& slot : sceneSlots) {
    // Only kept slots count toward the cap; non-object entries are skipped without taking a place.
    if (out.size() == kMaxSlots) break;
    if (!slot.is_object()) continue;
    out.push_back({text(slot, "name"), text(slot, "value"), text(slot, "normValue")});
  }
  return out;
}

SemanticResult readResult(const json& element) {
  SemanticResult result;
  const json* intent = nullptr;
  if (element.is_object()) {
    const auto it = element.find("intent");
    if (it != element.end() && it->is_object()) intent = &*it;
  }
  // With no intent object, the result keeps rc 4 and empty fields.
  if (!intent) return result;
  const auto rc = intent->find("rc");
  // A non-integer rc, such as 0.0 or "0", leaves the default 4.
  if (rc != intent->end() && rc->is_number_integer()) result.rc = rc->get<int64_t>();
  result.text = text(*intent, "text");
  result.service = text(*intent, "service");
  const auto semantic = intent->find("semantic");
  if (semantic == intent->end() || !semantic->is_array()) return result;
  for (const auto& s : *semantic) {
    if (result.semantic.size() == kMaxElements) break;
    if (!s.is_object()) continue;
    const auto sceneSlots = s.find("slots");
    result.semantic.push_back(
        {text(s, "intent"), sceneSlots == s.end() ? SceneSlots{} : readSlots(*sceneSlots)});
  }
  return result;
}

}  // namespace

std::optional<std::vector<SemanticResult>> parseSemanticAnswer(std::string_view body) {
  const json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) return std::nullopt;
  std::vector<SemanticResult> results;
  for (const auto& element : *data) {
    if (results.size() == kMaxResults) break;
    // Every data element yields a result, even a non-object one, so the results stay aligned by
    // position with the answer's array.
    results.push_back(readResult(element));
  }
  return results;
}
