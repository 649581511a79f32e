/*
 * Formats an instant by splitting it into seconds and milliseconds, turning the seconds into
 * calendar fields in UTC or local time, and then walking the pattern. Quoted text and non-letters
 * are copied as they are. Each run of one repeated letter becomes one field, and the run's length
 * sets its width. Month and weekday names are fixed English abbreviations.
 */
#include "core/DateFormat.h"

#include <ctime>

namespace {

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Left-pads with zeros up to the width and never truncates, so padded(2024, 2) stays "2024".
std::string padded(long value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// One run of a pattern letter, e.g. "yyyy" or "MM".
std::string field(char letter, std::size_t count, const std::tm& tm, int64_t millis) {
  switch (letter) {
    case 'y':
      // Only "yy" cuts the year to two digits; "y", "yyy" and "yyyy" all give the full year, for
      // example 2024.
      return count == 2 ? padded((tm.tm_year + 1900) % 100, 2) : padded(tm.tm_year + 1900, count);
    case 'M':
      return count >= 3 ? kMonths[tm.tm_mon] : padded(tm.tm_mon + 1, count);
    case 'd':
      return padded(tm.tm_mday, count);
    case 'H':
      return padded(tm.tm_hour, count);
    case 'h':
      // Twelve-hour clock: hour 0 gives 12, and hour 13 gives 1.
      return padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, count);
    case 'm':
      return padded(tm.tm_min, count);
    case 's':
      return padded(tm.tm_sec, count);
    case 'S': {
      std::string fraction = padded(millis, 3);
      // The three-digit milliseconds are cut or zero-extended to the run's length: 456 ms gives
      // "4" for S and "4560" for SSSS.
      fraction.resize(count, '0');
      return fraction;
    }
    case 'a':
      return tm.tm_hour < 12 ? "AM" : "PM";
    case 'E':
      return kWeekdays[tm.tm_wday];
    default:
      // An unknown letter such as Z is copied as its run, for example "ZZ".
      return std::string(count, letter);
  }
}

bool isPatternLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string DateFormat::format(int64_t ms, std::string_view pattern, bool utc) {
  // Floor division so instants before 1970 keep a non-negative millisecond part.
  int64_t seconds = ms / 1000;
  // For ms = -1, seconds 0 and millis -1 become seconds -1 and millis 999.
  int64_t millis = ms % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      std::size_t close = pattern.find('\'', i + 1);
      // An unclosed quote copies the rest of the pattern as text.
      if (close == std::string_view::npos) close = pattern.size();
      if (close == i + 1) {
        out.push_back('\'');  // '' is a literal quote
      } else {
        out.append(pattern.substr(i + 1, close - i - 1));
      }
      // When close equals the pattern's size, i passes the end and the loop stops.
      i = close + 1;
      continue;
    }
    if (!isPatternLetter(c)) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    out += field(c, run, tm, millis);
    i += run;
  }
  return out;
}
