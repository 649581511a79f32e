#pragma once

#include <optional>
#include <string>

// The model names a device controller compares against, and what each selects.
namespace DeviceModels {

inline constexpr const char* kTessalyA5AI = "Tessaly A5 AI";
inline constexpr const char* kC4AI = "Quorvel C4 AI";

// "Quorvel A5", "Quorvel A5 Pro", "Quorvel A5B", "Quorvel A/A5", "Quorvel A5 AI".
bool isA5Family(const std::optional<std::string>& model);
// Models whose voice functions record from the computer's microphone.
bool usesComputerMicrophone(const std::optional<std::string>& model);
bool isTessalyA5AI(const std::optional<std::string>& model);

}  // namespace DeviceModels
