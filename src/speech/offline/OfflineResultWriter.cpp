#include "speech/offline/OfflineResultWriter.h"

#include <nlohmann/json.hpp>

namespace {
constexpr int kPartial = 1;
constexpr int kFinal = 2;
}  // namespace

std::optional<std::string> OfflineResultWriter::partial(const std::string& hypothesis) {
  // Without progressive results the service sends only finished sentences; the recogniser has
  // no sentence ends, so everything waits for the final one.
  if (!progressive_) return std::nullopt;
  if (!opened_ && hypothesis.empty()) return std::nullopt;
  if (opened_ && hypothesis == sent_) return std::nullopt;
  const char* pgs = opened_ ? "rpl" : "apd";
  opened_ = true;
  sent_ = hypothesis;
  return message(kPartial, hypothesis, pgs);
}

std::vector<std::string> OfflineResultWriter::final(const std::string& hypothesis) {
  std::vector<std::string> out;
  if (!progressive_) {
    out.push_back(message(kFinal, hypothesis, nullptr));
    return out;
  }
  // The client adds the final text to the open segment: bring the segment up to date first and
  // end with an empty final.
  if (auto update = partial(hypothesis)) out.push_back(std::move(*update));
  out.push_back(message(kFinal, "", nullptr));
  return out;
}

std::string OfflineResultWriter::message(int status, const std::string& text, const char* pgs) {
  ++sn_;
  nlohmann::json result = {{"sn", sn_},
                           {"ls", status == kFinal},
                           {"bg", 0},
                           {"ed", 0},
                           {"ws", {{{"bg", 0}, {"cw", {{{"sc", 0}, {"w", text}}}}}}}};
  if (pgs) {
    result["pgs"] = pgs;
    if (std::string_view(pgs) == "rpl") result["rg"] = {sn_ - 1, sn_ - 1};
  }
  return nlohmann::json{{"code", 0},
                        {"message", "success"},
                        {"sid", sid_},
                        {"data", {{"status", status}, {"result", result}}}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string OfflineResultWriter::error(int64_t code, const std::string& message,
                                       const std::string& sid) {
  return nlohmann::json{{"code", code}, {"message", message}, {"sid", sid}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}
