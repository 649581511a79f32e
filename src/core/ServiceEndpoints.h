#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

// Where each outside service is reached, and with which credentials. Compiled-in defaults,
// overridden by the user's services file: $XDG_CONFIG_HOME/tessaly/services.json (or
// ~/.config/tessaly/services.json), or the file the environment variable TESSALY_SERVICES names,
// so tests and self-hosting point the program at other hosts without a rebuild. Read once at
// start and handed to the clients.
//
// The file: {"dictation": {"scheme": "ws", "host": "127.0.0.1:8080", "api_key": "..."}, ...};
// roles it does not name keep their defaults, an entry without "scheme" or "host" keeps the
// role's default for it, and every other text member is a credential of the role. An entry
// with an unknown scheme or a member that is not text is reported and ignored.
struct ServiceEndpoint {
  std::string scheme;  // "ws", "wss", "http", "https"
  std::string host;    // host name, with ":port" when not the scheme's default
  std::map<std::string, std::string> credentials;

  bool isSet() const { return !host.empty(); }
  // The credential, or "" when the role has none of that name.
  std::string credential(const std::string& name) const {
    auto it = credentials.find(name);
    return it == credentials.end() ? std::string() : it->second;
  }
  std::string url(const std::string& path) const { return scheme + "://" + host + path; }
  bool operator==(const ServiceEndpoint&) const = default;
};

class ServiceEndpoints {
 public:
  // The roles. A role with an empty host is not configured in this build.
  static constexpr const char* kDictation = "dictation";
  static constexpr const char* kAILink = "ai_link";
  // The maker's software site: version files and installers.
  static constexpr const char* kSoftwareSite = "software_site";
  // The maker's translation relay (credential "sign_key").
  static constexpr const char* kTranslateRelay = "translate_relay";
  // The general translation API (credentials "app_id", "secret_key").
  static constexpr const char* kTranslateApi = "translate_api";
  // The maker's firmware service (version query and image download).
  static constexpr const char* kFirmware = "firmware";
  // Voice control: the semantic service (credentials "app_id", "api_key"), the maker's website
  // look-up, the public-address echo and the IP location (credential "ak").
  static constexpr const char* kSemantic = "semantic";
  static constexpr const char* kWebsiteLookup = "website_lookup";
  static constexpr const char* kIpEcho = "ip_echo";
  static constexpr const char* kIpLocation = "ip_location";

  // Reads an environment variable; nullopt when unset or empty.
  using Environment = std::function<std::optional<std::string>(const char* name)>;
  static Environment processEnvironment();

  // The compiled-in table.
  static ServiceEndpoints defaults();
  // The services file in force: TESSALY_SERVICES, else $XDG_CONFIG_HOME/tessaly/services.json,
  // else ~/.config/tessaly/services.json; none without a home.
  static std::optional<std::string> filePath(const Environment& environment);
  // defaults() overridden by the services file, if any. A file that cannot be read or parsed is
  // reported in `problem` and leaves the defaults in place; so is one other users can read
  // (it is still used). A missing file at the usual place is no problem.
  static ServiceEndpoints fromEnvironment(std::string* problem = nullptr);
  static ServiceEndpoints fromEnvironment(const Environment& environment, std::string* problem);
  // defaults() overridden by a JSON text.
  static ServiceEndpoints fromJson(const std::string& text, std::string* problem = nullptr);

  ServiceEndpoint get(const std::string& role) const;
  void set(const std::string& role, ServiceEndpoint endpoint) {
    table_[role] = std::move(endpoint);
  }

 private:
  std::map<std::string, ServiceEndpoint> table_;
};
