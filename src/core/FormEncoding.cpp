/*
 * Percent-encodes and decodes URL components and form bodies. Encoding escapes every byte outside
 * the unreserved set with uppercase hex. Decoding maps "+" to a space and "%XX" to its byte. Form
 * decoding splits on "&" and on the first "=" of each field. Since the encoder writes "+" and "%"
 * as escapes, anything encoded here decodes back to the same bytes.
 */
#include "core/FormEncoding.h"

#include <algorithm>

namespace FormEncoding {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool percentDecode(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] != '%') {
      out.push_back(text[i]);
    } else {
      // Needs two more characters after '%': for "%4" at i = 0, the test 2 >= 2 fails it.
      if (i + 2 >= text.size()) return false;
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // Any byte can come out, including NUL from "%00".
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return true;
}

}  // namespace

std::string percentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Worst case, every byte becomes three characters; one three-byte UTF-8 character becomes nine.
  out.reserve(value.size() * 3);
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string encodeForm(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // The separator goes only between fields, so an empty list gives an empty body.
    if (!out.empty()) out.push_back('&');
    out += percentEncode(name);
    out.push_back('=');
    out += percentEncode(value);
  }
  return out;
}

bool decodeForm(std::string_view body, Fields& out) {
  out.clear();
  // An empty body is zero fields, while "=" is one field with an empty name and value.
  if (body.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    // npos maps to the body's end, so the last field runs to the end. A trailing or doubled "&"
    // leaves an empty field with no "=", which fails.
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string_view field = body.substr(start, end - start);
    // Only the first "=" splits, so "a=b=c" has the value "b=c".
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return false;
    std::string name, value;
    if (!percentDecode(field.substr(0, equals), name) ||
        !percentDecode(field.substr(equals + 1), value)) {
      // On failure, out keeps the fields decoded before the bad one.
      return false;
    }
    out.emplace_back(std::move(name), std::move(value));
    if (end == body.size()) return true;
    start = end + 1;
  }
}

}  // namespace FormEncoding
