#pragma once

#include <cstdint>

#include "core/QvUtils.h"

// What one utterance is: its kind, languages and the options that shape frames and results.
struct AsrUtterance {
  int64_t asrType = 0;  // 0 voice typing, 1 voice translation, 2 AI input, 3 voice control
  AsrLanguage asrLan;
  TraLanguage traLan;
  int64_t typingMode = 0;  // 0 dynamic typing, 1 whole sentence
  bool removePun = false;
  bool dynamic_corr = false;
};
