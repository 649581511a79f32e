/*
 * Writes the three kinds of JSON text frame for one utterance. The first carries the app id, the
 * recognition options and the first audio chunk with status 0. Each following chunk is status 1,
 * and the closing frame is status 2 with empty audio, all declared as raw 16 kHz L16.
 */
#include "speech/AsrFrames.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::json data(int status, const std::string& chunk) {
  return {{"status", status},
          {"format", "audio/L16;rate=16000"},
          {"encoding", "raw"},
          {"audio", chunk}};
}

nlohmann::json business(const AsrUtterance& utterance) {
  nlohmann::json object = {{"language", utterance.asrLan.language},
                           {"domain", "iat"},
                           {"accent", utterance.asrLan.accent},
                           {"vad_eos", utterance.asrType == 2 ? 10000 : 6000},
                           {"ptt", 1}};
  // Only asrType 0 gets the punctuation choice and wpgs; the other types keep ptt 1. vad_eos is
  // 10000 for type 2 and 6000 otherwise.
  if (utterance.asrType == 0) {
    object["ptt"] = utterance.removePun ? 0 : 1;
    if (utterance.dynamic_corr) object["dwa"] = "wpgs";
  }
  return object;
}

}  // namespace

std::string AsrFrames::first(const std::string& appId, const AsrUtterance& utterance,
                             const std::string& chunk) {
  nlohmann::json frame = {
      {"common", {{"app_id", appId}}}, {"business", business(utterance)}, {"data", data(0, chunk)}};
  return frame.dump();
}

std::string AsrFrames::following(const std::string& chunk) {
  return nlohmann::json{{"data", data(1, chunk)}}.dump();
}

std::string AsrFrames::end() {
  return nlohmann::json{{"data", data(2, "")}}.dump();
}
