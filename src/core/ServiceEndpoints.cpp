#include "core/ServiceEndpoints.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {
constexpr std::size_t kMaxFileBytes = 1 << 20;

bool isKnownScheme(const std::string& scheme) {
  return scheme == "ws" || scheme == "wss" || scheme == "http" || scheme == "https";
}
}  // namespace

ServiceEndpoints ServiceEndpoints::defaults() {
  ServiceEndpoints endpoints;
  // Dictation carries the user's voice: encrypted unless a services file says otherwise.
  endpoints.set(kDictation, {"wss", "iat-api.xfyun.cn"});
  endpoints.set(kAILink, {"ws", "127.0.0.1:23578"});
  return endpoints;
}

ServiceEndpoints ServiceEndpoints::fromEnvironment(std::string* problem) {
  const char* path = std::getenv("TESSALY_SERVICES");
  if (!path || !*path) return defaults();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (problem) *problem = std::string("cannot read ") + path;
    return defaults();
  }
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) {
    if (problem) *problem = std::string(path) + " is too large";
    return defaults();
  }
  return fromJson(text, problem);
}

ServiceEndpoints ServiceEndpoints::fromJson(const std::string& text, std::string* problem) {
  ServiceEndpoints endpoints = defaults();
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    if (problem) *problem = "the services file is not a JSON object";
    return endpoints;
  }
  for (const auto& [role, value] : json.items()) {
    if (!value.is_object() || !value.contains("host") || !value["host"].is_string()) {
      if (problem) *problem = "entry \"" + role + "\" needs a \"host\" text";
      continue;
    }
    ServiceEndpoint endpoint = endpoints.get(role);
    endpoint.host = value["host"].get<std::string>();
    if (value.contains("scheme")) {
      const auto& scheme = value["scheme"];
      if (!scheme.is_string() || !isKnownScheme(scheme.get<std::string>())) {
        if (problem) *problem = "entry \"" + role + "\" has an unknown \"scheme\"";
        continue;
      }
      endpoint.scheme = scheme.get<std::string>();
    }
    endpoints.set(role, endpoint);
  }
  return endpoints;
}

ServiceEndpoint ServiceEndpoints::get(const std::string& role) const {
  auto it = table_.find(role);
  return it == table_.end() ? ServiceEndpoint{} : it->second;
}
