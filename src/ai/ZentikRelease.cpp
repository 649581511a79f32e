/*
 * Parses the release version file with a small line reader that knows only this file's shape:
 * unindented "key: value" lines, and the entries of the "files" list, of which only the first is
 * kept. parse takes each field from the top level or from that first entry and checks them in turn
 * (version, file name, checksum, size), stopping at the first failure with its reason.
 */
#include "ai/ZentikRelease.h"

#include <cctype>
#include <map>
#include <vector>

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A trailing '\r' is dropped as well, so files with CRLF line ends read the same.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view unquote(std::string_view s) {
  // Only a matching pair is removed: "'1.2'" becomes 1.2, while "'1.2\"" stays as it is.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

// "key: value" with a key of letters, digits and '_'; nothing for other lines.
std::optional<std::pair<std::string, std::string>> keyValue(std::string_view line) {
  const auto colon = line.find(':');
  // A colon at position 0 means an empty key; the key is not trimmed, so "version : x" fails on
  // its space.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view key = line.substr(0, colon);
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
  }
  // The value is trimmed and then unquoted: `version: "1.2.3"` yields the key version and the
  // value 1.2.3.
  return std::pair{std::string(key), std::string(unquote(trim(line.substr(colon + 1))))};
}

struct Fields {
  std::map<std::string, std::string> top;
  std::map<std::string, std::string> firstFile;
};

Fields readFields(std::string_view text) {
  Fields fields;
  enum { kTop, kFiles, kFirstFile, kLaterFiles } where = kTop;
  std::size_t start = 0;
  // `<=` lets a last line without a newline be read; a text ending in '\n' produces one more empty
  // line, which is skipped.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    // raw cannot be empty here, because the trimmed line is not empty.
    const bool indented = raw.front() == ' ' || raw.front() == '\t';
    if (!indented) {
      where = kTop;
      if (auto kv = keyValue(line)) {
        if (kv->first == "files") where = kFiles;
        fields.top.emplace(kv->first, kv->second);  // the first occurrence counts
      }
      continue;
    }
    // Indented lines under any other top-level key are ignored.
    if (where == kTop) continue;
    std::string_view item = line;
    if (item.front() == '-') {
      where = where == kFiles ? kFirstFile : kLaterFiles;
      item = trim(item.substr(1));
    }
    // This also skips indented lines under "files" that come before any dash.
    if (where != kFirstFile) continue;
    if (auto kv = keyValue(item)) fields.firstFile.emplace(kv->first, kv->second);
  }
  return fields;
}

// A top-level value wins only when it is non-empty: "path:" left blank falls back to the first
// entry's "url".
std::string field(const Fields& fields, const char* topName, const char* fileName) {
  if (auto it = fields.top.find(topName); it != fields.top.end() && !it->second.empty()) {
    return it->second;
  }
  if (auto it = fields.firstFile.find(fileName); it != fields.firstFile.end()) return it->second;
  return {};
}

std::optional<std::string> lowerHex64(std::string_view text) {
  // Exactly 64 characters, all hex digits; mixed case is accepted and folded to lower case.
  if (text.size() != 64) return std::nullopt;
  std::string out;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::optional<uint64_t> byteCount(std::string_view text) {
  // Twelve digits at most keeps the value below 10^12, so the sum cannot overflow; signs and
  // spaces are rejected.
  if (text.empty() || text.size() > 12) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// Accepts one to four parts of 1–9 digits each: "1.2.3" passes with three parts, "1..2" fails at
// its second dot, and "1.2." fails because its last part is empty.
bool ZentikRelease::isDottedVersion(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  std::size_t digits = 0;
  int parts = 1;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0) return false;
      digits = 0;
      ++parts;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && parts <= 4;
}

std::optional<std::string> ZentikRelease::safeFileName(std::string_view pathOrUrl) {
  const auto cut = pathOrUrl.find_first_of("?#");
  if (cut != std::string_view::npos) pathOrUrl = pathOrUrl.substr(0, cut);
  const auto slash = pathOrUrl.find_last_of("/\\");
  if (slash != std::string_view::npos) pathOrUrl = pathOrUrl.substr(slash + 1);
  // A leading '.' rejects "." and ".." as well as hidden names; a leading '-' is rejected too.
  if (pathOrUrl.empty() || pathOrUrl.size() > 128 || pathOrUrl.front() == '.' ||
      pathOrUrl.front() == '-') {
    return std::nullopt;
  }
  for (char c : pathOrUrl) {
    const bool safe =
        std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+';
    if (!safe) return std::nullopt;
  }
  return std::string(pathOrUrl);
}

std::optional<ZentikRelease> ZentikRelease::parse(std::string_view text, std::string* problem) {
  auto fail = [problem](const char* why) -> std::optional<ZentikRelease> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  // The size limit is checked before any line is read.
  if (text.size() > kMaxFileBytes) return fail("version file too large");
  const Fields fields = readFields(text);
  ZentikRelease release;
  release.version = field(fields, "version", "version");
  if (!isDottedVersion(release.version)) return fail("no dotted version number");
  // The name comes from the top-level "path" or else from the first entry's "url".
  const auto name = safeFileName(field(fields, "path", "url"));
  if (!name) return fail("no usable file name");
  release.fileName = *name;
  const auto digest = lowerHex64(field(fields, "sha256", "sha256"));
  if (!digest) return fail("no sha256 checksum");
  release.sha256 = *digest;
  const auto size = byteCount(field(fields, "size", "size"));
  // Zero and anything above kMaxSize (4 GiB) both count as unusable.
  if (!size || *size == 0 || *size > kMaxSize) return fail("no usable size");
  release.size = *size;
  return release;
}
