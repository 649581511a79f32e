#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ocrtest {

// The text on the CLIPBOARD selection of an X display, asked for as UTF-8 from a connection and
// window of its own, as a paste into another application would; none when no owner answers.
std::optional<std::string> readClipboard(
    const std::string& display, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace ocrtest
