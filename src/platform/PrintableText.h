#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether a code point from outside may become a keystroke: printable characters and ordinary
// spaces. Not: C0 and C1 controls, DEL, format characters (bidi overrides and isolates,
// zero-width characters, the byte order mark, tag characters), line and paragraph separators,
// surrogates and noncharacters.
bool isPrintable(char32_t codePoint);

// The printable characters of UTF-8 text, in order (see isPrintable). A byte that is not part of
// well-formed UTF-8 (overlong forms, encoded surrogates included) becomes U+FFFD.
std::string printableText(std::string_view utf8);

}  // namespace platform
