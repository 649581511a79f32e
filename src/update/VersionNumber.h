#pragma once

#include <optional>
#include <string>
#include <vector>

// A release version as the software site announces it: dotted decimal numbers ("2.10.0").
// Versions are compared number by number, so 2.10.0 is newer than 2.9.0. Only text of this shape
// is accepted: the version becomes part of a URL and a file name.
class VersionNumber {
 public:
  // 1 to 4 numbers of 1 to 6 digits each, separated by single dots; nothing else.
  static std::optional<VersionNumber> parse(const std::string& text);

  const std::string& text() const { return text_; }
  // Missing trailing numbers count as 0: 2.1 equals 2.1.0.
  int compare(const VersionNumber& other) const;
  bool newerThan(const VersionNumber& other) const { return compare(other) > 0; }

 private:
  std::string text_;
  std::vector<unsigned> numbers_;
};
