#pragma once

#include <cstddef>
#include <cstdint>

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Validator {
 public:
  static bool isValid(const uint8_t* data, std::size_t size);
};
