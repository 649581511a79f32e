#pragma once

#include <string>

#include "speech/AsrUtterance.h"

// The JSON text frames of one utterance.
class AsrFrames {
 public:
  static std::string first(const std::string& appId, const AsrUtterance& utterance,
                           const std::string& chunk);
  static std::string following(const std::string& chunk);
  static std::string end();
};
