#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One slot of an understood command, as the semantic service delivers it.
struct SceneSlot {
  std::string name;
  std::string value;      // as spoken
  std::string normValue;  // normalised; for dates a JSON text
  bool operator==(const SceneSlot&) const = default;
};
using SceneSlots = std::vector<SceneSlot>;

struct SemanticElement {
  std::string intent;
  SceneSlots sceneSlots;
};

// One element of the answer's "data" array.
struct SemanticResult {
  int64_t rc = 4;  // a missing rc counts as "nothing understood"
  std::string text;
  std::string service;
  std::vector<SemanticElement> semantic;
};

// Reads the semantic service's answer. Members of the wrong type read as absent; anything that
// is not a JSON object with a "data" array fails. Sizes are capped, so a hostile answer cannot
// make us hold more than it already takes.
std::optional<std::vector<SemanticResult>> parseSemanticAnswer(std::string_view body);
