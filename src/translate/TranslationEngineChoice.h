#pragma once

#include <memory>
#include <string>

#include "core/ServiceEndpoints.h"
#include "translate/Translator.h"

enum class TranslationEngine { relay, api };

// Which client translates: the maker's relay unless the user asked for the general API and the
// services file gives an account for it (the compiled-in placeholders do not count).
class TranslationEngineChoice {
 public:
  // The setting's value: "api" asks for the general API; anything else, or nothing, the relay.
  static constexpr const char* kSettingKey = "translate_engine";

  static bool apiConfigured(const ServiceEndpoints& endpoints);
  static TranslationEngine choose(const ServiceEndpoints& endpoints, const std::string& setting);
  // The client for engine, on that engine's endpoint.
  static std::unique_ptr<Translator> make(TranslationEngine engine,
                                          const ServiceEndpoints& endpoints,
                                          platform::HttpClient& http, platform::Loop& mainLoop,
                                          platform::SecureRandom* random);
};
