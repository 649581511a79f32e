#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The current release of the AI application as the software site's version file describes it:
//
//   version: 1.2.3
//   files:
//     - url: Zentik-1.2.3-x86_64.AppImage
//       sha256: <64 hex digits>
//       size: 123456
//   path: Zentik-1.2.3-x86_64.AppImage
//
// Top-level fields win over those of the first "files" entry. Everything here comes from a
// server, so each field is checked before it reaches a URL or a file name.
struct ZentikRelease {
  std::string version;   // a dotted number, e.g. "1.2.3"
  std::string fileName;  // a base name of safe characters only
  std::string sha256;    // 64 lower-case hex digits
  uint64_t size = 0;     // bytes, above zero

  static constexpr std::size_t kMaxFileBytes = 64 * 1024;
  static constexpr uint64_t kMaxSize = uint64_t{4} << 30;

  // Nothing, with the reason in problem, when a field is missing or unusable.
  static std::optional<ZentikRelease> parse(std::string_view text, std::string* problem = nullptr);
  static bool isDottedVersion(std::string_view text);
  // The base name of a path or URL (query and fragment dropped), or nothing when it is empty,
  // hidden, or holds a character outside letters, digits, '.', '_', '-' and '+'.
  static std::optional<std::string> safeFileName(std::string_view pathOrUrl);
};
