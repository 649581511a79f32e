#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bodies of type application/x-www-form-urlencoded and URL query components. Every byte outside
// the unreserved set (letters, digits, "-", ".", "_", "~") is written as %XX, so "&", "=", "+",
// "%", spaces, UTF-8 and control bytes all reach the other side as they were.
namespace FormEncoding {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string percentEncode(std::string_view value);
// "name=value&name=value", names and values encoded, in the given order.
std::string encodeForm(const Fields& fields);
// The inverse, strict: a malformed escape ("%4", "%zz") or a field without "=" fails.
bool decodeForm(std::string_view body, Fields& out);

}  // namespace FormEncoding
