/*
 * Builds the JSON text of a message and the frame that carries it: toJson sets the fixed fields
 * around the message's own values, and encoded runs that text through MD5Util::base64 and then
 * aiencode with kLinkKey.
 */
#include "ai/ZentikMessage.h"

#include <nlohmann/json.hpp>

#include "core/MD5Util.h"

namespace {

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string ZentikMessage::toJson() const {
  nlohmann::json message;
  message["message_type"] = messageType;
  message["version"] = "1.0";
  message["connectC4AI"] = connectC4AI ? 1 : 0;
  // Derived rather than stored: 1 as soon as snList holds any serial, 0 when it is empty.
  message["connectQvDevice"] = snList.empty() ? 0 : 1;
  message["context"] = context;
  message["send_time"] = sendTime;
  message["snList"] = snList;
  message["macList"] = macList;
  // The login block is fixed: isLogin is always 0 and the telephone and name are sent empty; only
  // userId varies.
  message["useInfo"] = {
      {"isLogin", 0}, {"userId", userId}, {"userTelephone", ""}, {"userName", ""}};
  // Text from the recogniser may hold invalid UTF-8; replace rather than throw.
  return message.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ZentikMessage::encoded() const {
  return aiencode(MD5Util::base64(toJson()), kLinkKey);
}

std::string aiencode(std::string_view text, std::string_view key) {
  if (text.empty() || key.empty()) return {};
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (!isAsciiAlnum(c)) continue;
    // The key repeats cyclically, position i using key[i % size]; e.g. 'a' (0x61) with a key byte
    // 0x30 gives 0x51 'Q', a letter, so it is replaced.
    const auto g = static_cast<unsigned char>(c ^ static_cast<unsigned char>(key[i % key.size()]));
    if (isAsciiAlnum(g)) out[i] = static_cast<char>(g);
  }
  return out;
}
