#pragma once

#include <cstdint>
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

// Model reports beyond the three of the original table: 0xC1 "Quorvel KP1", 0xC2
// "Quorvel KP5 Pro", 0xC3 "Quorvel C5", 0xC4 "Quorvel C5 Pro". None for any other type.
std::optional<std::string> extendedModelReport(uint8_t type);
// Keyboards get the keyboard layout of the device page.
bool isKeyboard(const std::optional<std::string>& model);
// Models without the 4000 DPI choice.
bool lacksDpi4000(const std::optional<std::string>& model);
// The model without its leading brand word ("Quorvel C5 Pro" -> "C5 Pro"), for tab titles.
std::string withoutBrand(const std::string& model);

}  // namespace DeviceModels
