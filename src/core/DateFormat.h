#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Formats an instant with a date-format pattern of the usual letters: y (yyyy, yy), M (M, MM,
// MMM), d, H (0-23), h (1-12), m, s, S (fraction), a (AM/PM), E (weekday, short), and text in
// single quotes. Other characters are copied.
class DateFormat {
 public:
  // ms since 1970 UTC; utc false = the machine's local time zone.
  static std::string format(int64_t ms, std::string_view pattern, bool utc = false);
};
