/*
 * Decides between cloud and offline dictation from the services file. The path comes from the
 * environment, the file is read with a 1 MiB cap, and it is parsed without exceptions; any failure
 * along the way falls back to offline. Cloud is chosen only when the "dictation" object holds at
 * least one non-empty string among host, app_id, api_key and api_secret.
 */
#include "speech/offline/DictationEngineChoice.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/ServiceEndpoints.h"

namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;

bool hasText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // A key that is present but empty, null or not a string counts as absent, so {"host": ""} on its
  // own leaves dictation offline.
  return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

std::optional<std::string> DictationEngineChoice::servicesFilePath(const Environment& environment) {
  return ServiceEndpoints::filePath(environment);
}

DictationEngine DictationEngineChoice::choose(const std::optional<std::string>& servicesFile) {
  if (!servicesFile) return DictationEngine::offline;
  // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
  const auto json = nlohmann::json::parse(*servicesFile, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return DictationEngine::offline;
  auto dictation = json.find("dictation");
  if (dictation == json.end() || !dictation->is_object()) return DictationEngine::offline;
  // Any one of these fields is enough; the others need not be present or valid.
  for (const char* key : {"host", "app_id", "api_key", "api_secret"}) {
    if (hasText(*dictation, key)) return DictationEngine::cloud;
  }
  return DictationEngine::offline;
}

DictationEngine DictationEngineChoice::fromEnvironment(const Environment& environment) {
  const auto path = servicesFilePath(environment);
  if (!path) return DictationEngine::offline;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return DictationEngine::offline;
  // One byte more than the cap is read so that an over-size file can be told apart from a full
  // one: a 1048576-byte file passes, while a larger one reads 1048577 bytes and falls back to
  // offline.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount gives the bytes actually read, so a short file shrinks the buffer to its own length.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) return DictationEngine::offline;
  return choose(text);
}

DictationEngine DictationEngineChoice::fromProcessEnvironment() {
  return fromEnvironment([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
}

std::string DictationEngineChoice::describe(DictationEngine engine) {
  return engine == DictationEngine::cloud ? "云端识别服务" : "离线识别（PocketSphinx，英语）";
}
