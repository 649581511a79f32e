/*
 * Decides between the relay and the general API. It then builds the matching client on that
 * engine's endpoint, sharing the caller's HTTP client, main loop and random source.
 */
#include "translate/TranslationEngineChoice.h"

#include "translate/BaiduTraTool.h"
#include "translate/QvTranslateTool.h"

bool TranslationEngineChoice::apiConfigured(const ServiceEndpoints& endpoints) {
  const ServiceEndpoint api = endpoints.get(ServiceEndpoints::kTranslateApi);
  const ServiceEndpoint placeholder =
      ServiceEndpoints::defaults().get(ServiceEndpoints::kTranslateApi);
  const std::string appId = api.credential("app_id");
  const std::string secret = api.credential("secret_key");
  // The endpoint must be set, both credentials non-empty, and at least one of them different from
  // the compiled-in default. So a changed secret with the default app_id still counts.
  return api.isSet() && !appId.empty() && !secret.empty() &&
         (appId != placeholder.credential("app_id") ||
          secret != placeholder.credential("secret_key"));
}

TranslationEngine TranslationEngineChoice::choose(const ServiceEndpoints& endpoints,
                                                  const std::string& setting) {
  // Only the exact string "api" asks for the API: "API" or "api " fall back to the relay, as does
  // "api" without a real account.
  return setting == "api" && apiConfigured(endpoints) ? TranslationEngine::api
                                                      : TranslationEngine::relay;
}

std::unique_ptr<Translator> TranslationEngineChoice::make(TranslationEngine engine,
                                                          const ServiceEndpoints& endpoints,
                                                          platform::HttpClient& http,
                                                          platform::Loop& mainLoop,
                                                          platform::SecureRandom* random) {
  if (engine == TranslationEngine::api) {
    return std::make_unique<BaiduTraTool>(Translator::Services{
        http, mainLoop, endpoints.get(ServiceEndpoints::kTranslateApi), random});
  }
  // The relay client also receives random, though only the API client's salt reads it.
  return std::make_unique<QvTranslateTool>(Translator::Services{
      http, mainLoop, endpoints.get(ServiceEndpoints::kTranslateRelay), random});
}
