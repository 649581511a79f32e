// Form checks, text clean-up, the audio level, geometry and colours.
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

#include "core/QvUtils.h"

namespace {

// The ASCII and full-width forms of the comma, full stop, exclamation mark and question mark.
// linefeed and checkPun both use this list.
const char* const kPunctuation[] = {",", "，", ".", "。", "!", "！", "?", "？"};

// Removes every non-overlapping occurrence, scanning left to right: "a,,b" with "," becomes "ab".
// An empty needle leaves the text unchanged.
void removeAll(std::string& text, std::string_view what) {
  if (what.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

bool matches(const std::string& text, const char* pattern) {
  // Compiled patterns are cached per thread and keyed by the pattern's pointer, so each literal is
  // compiled once per thread with no lock. Matching ignores case.
  static thread_local std::map<const char*, std::regex> compiled;
  auto it = compiled.find(pattern);
  if (it == compiled.end()) {
    it = compiled.emplace(pattern, std::regex(pattern, std::regex::ECMAScript | std::regex::icase))
             .first;
  }
  return std::regex_search(text, it->second);
}

}  // namespace

bool QvUtils::telephoneCheck(const std::string& text) {
  // Eleven digits in all: one of the listed three-digit prefixes, then exactly eight digits.
  return matches(text,
                 "^(13[0-9]|14[01456879]|15[0-35-9]|16[2567]|17[0-8]|18[0-9]|19[0-35-9])\\d{8}$");
}

bool QvUtils::numberCheck(const std::string& text) {
  // Also true for the empty string, since * allows zero digits.
  return matches(text, "^[0-9]*$");
}

bool QvUtils::emailCheck(const std::string& text) {
  return matches(text, "^\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*$");
}

std::string QvUtils::linefeed(std::string text) {
  for (const char* mark : kPunctuation) removeAll(text, mark);
  return text;
}

std::string QvUtils::removeSpecialchar(std::string text) {
  // Removes both the two-character texts "/n", "/r" and "/b" and the real control characters, as
  // well as the listed symbols and brackets.
  static const char* const kSpecial[] = {"/n", "/r", "/b", "\n", "\r", "\b", "~",  "@", "#",
                                         "$",  "%",  "^",  "&",  "*",  "+",  "【", "】"};
  for (const char* s : kSpecial) removeAll(text, s);
  return text;
}

std::string QvUtils::checkPun(const std::optional<std::string>& previous,
                              const std::optional<std::string>& result) {
  // With no previous text, the result passes through and an absent result becomes "". When
  // previous is exactly one mark, one leading mark is cut from the result: previous "。" with
  // result "，好" gives "好".
  if (!previous || previous->empty()) return result.value_or("");
  if (!result || result->empty()) return {};
  bool previousIsMark = false;
  for (const char* mark : kPunctuation) previousIsMark |= (*previous == mark);
  if (!previousIsMark) return *result;
  for (std::string_view mark : kPunctuation) {
    if (result->starts_with(mark)) return result->substr(mark.size());
  }
  return *result;
}

int64_t QvUtils::getChineseCharNum(std::string_view text) {
  int64_t high = 0;
  for (char c : text) high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
  // Counts bytes of 0x80 and above and divides by three, treating each character as three UTF-8
  // bytes: "中文" has six such bytes, so it counts as 2.
  return high / 3;
}

int64_t QvUtils::getVolume(const uint8_t* data, std::size_t size) {
  // Reads little-endian signed 16-bit samples and ignores an odd last byte. The result is 20·log10
  // of the mean absolute sample: a mean of 1000 gives 60, and silence gives 0.
  const std::size_t samples = size / 2;
  if (!data || samples == 0) return 0;
  int64_t sum = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto value = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i]) |
                                            static_cast<uint16_t>(data[2 * i + 1] << 8));
    sum += std::abs(static_cast<int32_t>(value));
  }
  const double mean = static_cast<double>(sum) / static_cast<double>(samples);
  if (mean <= 0) return 0;
  return static_cast<int64_t>(20.0 * std::log10(mean));
}

bool QvUtils::isPoint(core::Point point, core::Rect inRect) {
  const core::Rect r = inRect;
  // Half-open: the left and top edges are inside, the right and bottom edges are not.
  return point.x >= r.origin.x && point.x < r.origin.x + r.size.width && point.y >= r.origin.y &&
         point.y < r.origin.y + r.size.height;
}

double QvUtils::pointDistance(core::Point point, core::Point toPoint) {
  const double dx = toPoint.x - point.x;
  const double dy = toPoint.y - point.y;
  // This is the squared distance, with no square root taken.
  return dx * dx + dy * dy;
}

core::Rect QvUtils::uniformRect(core::Rect rect) {
  // Flips a negative extent so width and height become non-negative over the same area: origin x
  // 10 with width -4 becomes x 6 with width 4.
  if (rect.size.width < 0) {
    rect.origin.x += rect.size.width;
    rect.size.width = -rect.size.width;
  }
  if (rect.size.height < 0) {
    rect.origin.y += rect.size.height;
    rect.size.height = -rect.size.height;
  }
  return rect;
}

core::Rect QvUtils::rectToZero(core::Rect rect) {
  return {{0, 0}, rect.size};
}

core::Color QvUtils::colorFromInt(uint32_t rgb) {
  // Reads 0xRRGGBB with opaque alpha and ignores the bits above 24. 0xFF8000 gives (1, about 0.5,
  // 0, 1).
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

core::Color QvUtils::colorWithR(double r, double g, double b, double a) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}

int64_t QvUtils::integerValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checked before multiplying, so value*10+digit cannot overflow; a number that is too long
    // returns the extreme value for its sign. "  -12ab" gives -12.
    if (value > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;  // saturate
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}
