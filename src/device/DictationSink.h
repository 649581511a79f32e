#pragma once

#include <string>

// The dictation client's audio input: one chunk of 16 kHz, 16-bit mono PCM at a time, as Base64
// without line breaks. The dictation client satisfies it.
class DictationSink {
 public:
  virtual ~DictationSink() = default;
  virtual void writeData(std::string base64) = 0;
};
