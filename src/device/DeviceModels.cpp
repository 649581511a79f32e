#include "device/DeviceModels.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace DeviceModels {

namespace {
template <std::size_t N>
bool isOneOf(const std::optional<std::string>& model,
             const std::array<std::string_view, N>& names) {
  return model && std::find(names.begin(), names.end(), *model) != names.end();
}
}  // namespace

bool isA5Family(const std::optional<std::string>& model) {
  static constexpr std::array<std::string_view, 5> kNames = {
      "Quorvel A5", "Quorvel A5 Pro", "Quorvel A5B", "Quorvel A/A5", "Quorvel A5 AI"};
  return isOneOf(model, kNames);
}

bool usesComputerMicrophone(const std::optional<std::string>& model) {
  static constexpr std::array<std::string_view, 2> kNames = {"Quorvel A/A5", "Quorvel KP1"};
  return isOneOf(model, kNames);
}

bool isTessalyA5AI(const std::optional<std::string>& model) {
  return model && *model == kTessalyA5AI;
}

}  // namespace DeviceModels
