#pragma once

#include <optional>
#include <string>

// SHA-256 of a file's bytes as 64 lower-case hex digits; nothing when it cannot be read. Reads
// in blocks: call it on a background queue.
std::optional<std::string> sha256OfFile(const std::string& path);
