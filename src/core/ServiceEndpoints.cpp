/*
 * Builds the table that maps each service role to its endpoint. defaults() fills every role
 * constant, fromJson lays a JSON object over that table entry by entry, and fromEnvironment finds
 * the file through filePath, reads it within a size cap and passes the text to fromJson. Problems
 * are written into an optional string that is only ever assigned, so when several occur the last
 * one written remains. Each path returns a complete table.
 */
#include "core/ServiceEndpoints.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {
// One mebibyte: a file of exactly 1,048,576 bytes is read, and one byte more is rejected.
constexpr std::size_t kMaxFileBytes = 1 << 20;

bool isKnownScheme(const std::string& scheme) {
  return scheme == "ws" || scheme == "wss" || scheme == "http" || scheme == "https";
}

// Applies one entry of the file over `endpoint`; false (and a problem) when it is unusable.
bool applyEntry(const std::string& role, const nlohmann::json& value, ServiceEndpoint& endpoint,
                std::string* problem) {
  auto fail = [&](const std::string& why) {
    if (problem) *problem = "entry \"" + role + "\" " + why;
    return false;
  };
  // Every member is checked to be text before any is read with get<std::string>(), which would
  // throw on other JSON types. A rejected entry is never stored by the caller.
  if (!value.is_object()) return fail("is not an object");
  for (const auto& [name, member] : value.items()) {
    if (!member.is_string()) return fail("has a \"" + name + "\" that is not text");
  }
  if (value.contains("scheme") && !isKnownScheme(value["scheme"].get<std::string>())) {
    return fail("has an unknown \"scheme\"");
  }
  for (const auto& [name, member] : value.items()) {
    if (name == "scheme") {
      endpoint.scheme = member.get<std::string>();
    } else if (name == "host") {
      endpoint.host = member.get<std::string>();
    } else {
      // Any other member becomes a credential, added to or replacing the role's default ones.
      // Default credentials that the file does not name stay.
      endpoint.credentials[name] = member.get<std::string>();
    }
  }
  // A role with no default starts empty, so its entry must give "host"; its scheme then defaults
  // to "https".
  if (endpoint.host.empty()) return fail("needs a \"host\" text");
  if (endpoint.scheme.empty()) endpoint.scheme = "https";
  return true;
}
}  // namespace

ServiceEndpoints ServiceEndpoints::defaults() {
  ServiceEndpoints endpoints;
  // Dictation carries the user's voice: encrypted unless a services file says otherwise.
  endpoints.set(kDictation, {"wss", "iat-api.xfyun.cn", {}});
  endpoints.set(kAILink, {"ws", "127.0.0.1:23578", {}});
  endpoints.set(kSoftwareSite, {"https", "download.quorvel.com", {}});
  endpoints.set(kTranslateRelay,
                {"https", "api.quorvel.com", {{"sign_key", "tdxquwd_xvdx_1587_3_55_94_68"}}});
  // Placeholders: the user's own account goes into the services file.
  endpoints.set(kTranslateApi,
                {"https",
                 "fanyi-api.baidu.com",
                 {{"app_id", "61728556185633416"}, {"secret_key", "Ab67Iq53Fq68Pg11Sq20"}}});
  endpoints.set(kFirmware, {"https", "dfs.quorvel.com", {}});
  // Voice control. Placeholders too: the semantic service needs the user's own application.
  endpoints.set(kSemantic,
                {"https",
                 "openapi.xfyun.cn",
                 {{"app_id", "4e3d2c1b"}, {"api_key", "3f129893910f850ba04b382e399afbb1"}}});
  endpoints.set(kWebsiteLookup, {"https", "api.quorvel.com", {}});
  endpoints.set(kIpEcho, {"http", "members.3322.org", {}});
  endpoints.set(kIpLocation,
                {"https", "api.map.baidu.com", {{"ak", "Qm3kT8vLp2XwZr9Hs4NcYd7Fb6Jg5Ke1"}}});
  return endpoints;
}

ServiceEndpoints::Environment ServiceEndpoints::processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    // Read once at start, before other threads exist.
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> ServiceEndpoints::filePath(const Environment& environment) {
  // An empty variable counts as unset.
  auto set = [&](const char* name) -> std::optional<std::string> {
    auto value = environment(name);
    // Checked again here because an injected Environment, such as one used in tests, may return
    // empty text.
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  // Precedence: the explicitly named file first, then the XDG location, then the home fallback.
  // With none of them set there is no file, and the defaults are used.
  if (auto path = set("TESSALY_SERVICES")) return path;
  if (auto config = set("XDG_CONFIG_HOME")) return *config + "/tessaly/services.json";
  if (auto home = set("HOME")) return *home + "/.config/tessaly/services.json";
  return std::nullopt;
}

ServiceEndpoints ServiceEndpoints::fromEnvironment(std::string* problem) {
  return fromEnvironment(processEnvironment(), problem);
}

ServiceEndpoints ServiceEndpoints::fromEnvironment(const Environment& environment,
                                                   std::string* problem) {
  const auto path = filePath(environment);
  if (!path) return defaults();
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    // Having no file at the usual place is the normal case; a named file must be there.
    const auto named = environment("TESSALY_SERVICES");
    // environment is asked again so that the message appears only when TESSALY_SERVICES named the
    // file, not when the usual location simply has no file.
    if (problem && named && !named->empty()) *problem = "cannot read " + *path;
    return defaults();
  }
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reads at most one byte past the cap; gcount gives the amount actually read, so a size above
  // the cap means the file is too big.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) {
    if (problem) *problem = *path + " is too large";
    return defaults();
  }
  ServiceEndpoints endpoints = fromJson(text, problem);
  struct stat info {};
  // Runs only when no problem has been recorded yet, so an earlier message is kept. Any group or
  // other permission bit counts: mode 0640 is reported and 0600 is not. The table is returned
  // either way.
  if (problem && problem->empty() && ::stat(path->c_str(), &info) == 0 && (info.st_mode & 077)) {
    *problem = *path + " holds credentials and other users can read it (chmod 600 it)";
  }
  return endpoints;
}

ServiceEndpoints ServiceEndpoints::fromJson(const std::string& text, std::string* problem) {
  ServiceEndpoints endpoints = defaults();
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    if (problem) *problem = "the services file is not a JSON object";
    return endpoints;
  }
  for (const auto& [role, value] : json.items()) {
    // Starts from the role's current entry, so members the file leaves out keep their defaults.
    ServiceEndpoint endpoint = endpoints.get(role);
    if (applyEntry(role, value, endpoint, problem)) endpoints.set(role, endpoint);
  }
  return endpoints;
}

ServiceEndpoint ServiceEndpoints::get(const std::string& role) const {
  auto it = table_.find(role);
  // An unknown role gives an empty endpoint, whose isSet() is false.
  return it == table_.end() ? ServiceEndpoint{} : it->second;
}
