/*
 * Turns the body of the site's latest.json into an UpdateOffer, or into none with a short reason
 * in why. The members are checked in turn (version, size, SHA-256), and the first failure decides
 * the reason. An offer is built only when all three pass.
 */
#include "update/UpdateOffer.h"

#include <nlohmann/json.hpp>

namespace {

bool isSha256(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<UpdateOffer> refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

std::optional<UpdateOffer> UpdateOffer::parse(const std::string& body, std::string* why) {
  // Parsed without exceptions, so malformed text comes back as a discarded value instead of
  // throwing.
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return refuse(why, "not a JSON object");
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return refuse(why, "no version text");
  std::optional<VersionNumber> number = VersionNumber::parse(version->get<std::string>());
  if (!number) return refuse(why, "the version is not a dotted number");
  const auto size = doc.find("size");
  // Negative numbers and fractions do not count as unsigned here, so -1 or 8.5 are refused.
  if (size == doc.end() || !size->is_number_unsigned()) return refuse(why, "no package size");
  const uint64_t bytes = size->get<uint64_t>();
  if (bytes == 0 || bytes > kMaxSize) return refuse(why, "package size out of range");
  const auto sha = doc.find("sha256");
  std::string digest = sha != doc.end() && sha->is_string() ? sha->get<std::string>() : "";
  // Upper-case hex is lowered first, so an announced "AB…" digest still matches the lower-case one
  // the file check computes.
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!isSha256(digest)) return refuse(why, "no SHA-256 of the package");
  return UpdateOffer{std::move(*number), bytes, std::move(digest)};
}
