#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One message to the AI application: a JSON object, pretty-printed, then standard Base64 of its
// UTF-8 bytes, then scrambled with the link key by aiencode.
struct ZentikMessage {
  enum Type : int64_t { kUserText = 7, kHeartbeat = 2, kExit = 3 };

  int64_t messageType = kHeartbeat;
  std::string context;   // the user text; "" for heartbeat and exit
  std::string sendTime;  // local "yyyy-MM-dd HH:mm:ss"
  bool connectC4AI = false;
  std::vector<std::string> snList;
  std::vector<std::string> macList;
  std::string userId;

  static constexpr const char* kLinkKey = "5830271946";

  std::string toJson() const;
  // What goes into the text frame.
  std::string encoded() const;
};

// Scrambles ASCII letters and digits with the key, position by position; a byte whose result
// would not be a letter or digit, and every other byte, stays as it is. Its own inverse.
// Empty when the text or the key is empty.
std::string aiencode(std::string_view text, std::string_view key);
