/*
 * Classifies device model names by exact, case-sensitive comparison against fixed name lists, and
 * maps extended model report bytes to names. Every predicate returns false for an absent model.
 * withoutBrand trims the leading word from a name for display.
 */
#include "device/DeviceModels.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace DeviceModels {

namespace {
template <std::size_t N>
bool isOneOf(const std::optional<std::string>& model,
             const std::array<std::string_view, N>& names) {
  // A linear search over the list. The optional is checked before it is dereferenced, so an absent
  // model returns false.
  return model && std::find(names.begin(), names.end(), *model) != names.end();
}
}  // namespace

bool isA5Family(const std::optional<std::string>& model) {
  static constexpr std::array<std::string_view, 5> kNames = {
      "Quorvel A5", "Quorvel A5 Pro", "Quorvel A5B", "Quorvel A/A5", "Quorvel A5 AI"};
  return isOneOf(model, kNames);
}

bool usesComputerMicrophone(const std::optional<std::string>& model) {
  // A model can be in several lists; one name here also belongs to the A5 family list.
  static constexpr std::array<std::string_view, 2> kNames = {"Quorvel A/A5", "Quorvel KP1"};
  return isOneOf(model, kNames);
}

bool isTessalyA5AI(const std::optional<std::string>& model) {
  return model && *model == kTessalyA5AI;
}

std::optional<std::string> extendedModelReport(uint8_t type) {
  switch (type) {
    case 0xC1:
      return "Quorvel KP1";
    case 0xC2:
      return "Quorvel KP5 Pro";
    case 0xC3:
      return "Quorvel C5";
    case 0xC4:
      return "Quorvel C5 Pro";
    default:
      return std::nullopt;
  }
}

bool isKeyboard(const std::optional<std::string>& model) {
  static constexpr std::array<std::string_view, 2> kNames = {"Quorvel KP1", "Quorvel KP5 Pro"};
  return isOneOf(model, kNames);
}

bool lacksDpi4000(const std::optional<std::string>& model) {
  static constexpr std::array<std::string_view, 3> kNames = {"Quorvel A/A5", "Quorvel C5",
                                                             "Quorvel C5 Pro"};
  return isOneOf(model, kNames);
}

// Drops the first word and any spaces that follow it: "Brand  M2 Pro" gives "M2 Pro". A name with
// no space comes back whole, and a name with only spaces after its first word gives an empty
// string.
std::string withoutBrand(const std::string& model) {
  const std::size_t space = model.find(' ');
  if (space == std::string::npos) return model;
  const std::size_t rest = model.find_first_not_of(' ', space);
  return rest == std::string::npos ? std::string() : model.substr(rest);
}

}  // namespace DeviceModels
