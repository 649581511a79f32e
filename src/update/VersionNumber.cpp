/*
 * Parses dotted version text into its numbers and compares two versions number by number, padding
 * the shorter one with zeros.
 */
#include "update/VersionNumber.h"

#include <algorithm>

std::optional<VersionNumber> VersionNumber::parse(const std::string& text) {
  constexpr std::size_t kMaxNumbers = 4;
  constexpr std::size_t kMaxDigits = 6;
  VersionNumber version;
  version.text_ = text;
  std::size_t digits = 0;
  unsigned value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Six digits at most keep each number below 1,000,000, well inside unsigned. Leading zeros
      // are allowed, so "007" reads as 7.
      if (++digits > kMaxDigits) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    } else if (c == '.' && digits > 0) {
      version.numbers_.push_back(value);
      if (version.numbers_.size() >= kMaxNumbers) return std::nullopt;
      digits = 0;
      value = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;  // empty, or ends with a dot
  version.numbers_.push_back(value);
  return version;
}

int VersionNumber::compare(const VersionNumber& other) const {
  const std::size_t n = std::max(numbers_.size(), other.numbers_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = i < numbers_.size() ? numbers_[i] : 0;
    const unsigned b = i < other.numbers_.size() ? other.numbers_[i] : 0;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}
