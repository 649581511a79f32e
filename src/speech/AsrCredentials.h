#pragma once

#include <string>

// The program's account with the dictation service.
struct AsrCredentials {
  std::string appId = "1a2b3c4d";
  std::string apiKey = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";
  std::string apiSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
};
