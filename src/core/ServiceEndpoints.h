#pragma once

#include <map>
#include <optional>
#include <string>

// Where each outside service is reached. Compiled-in defaults, overridden by the JSON file that
// the environment variable TESSALY_SERVICES names, so tests and self-hosting point the program
// at other hosts without a rebuild. Read once at start and handed to the clients.
//
// The file: {"dictation": {"scheme": "ws", "host": "127.0.0.1:8080"}, ...}; roles it does not
// name keep their defaults, and an entry without "scheme" keeps the role's default scheme
// (wss for dictation). An entry with an unknown scheme is reported and ignored.
struct ServiceEndpoint {
  std::string scheme;  // "ws", "wss", "http", "https"
  std::string host;    // host name, with ":port" when not the scheme's default

  bool isSet() const { return !host.empty(); }
  bool operator==(const ServiceEndpoint&) const = default;
};

class ServiceEndpoints {
 public:
  // The roles. A role with an empty host is not configured in this build.
  static constexpr const char* kDictation = "dictation";
  static constexpr const char* kAILink = "ai_link";

  // The compiled-in table.
  static ServiceEndpoints defaults();
  // defaults() overridden by the file TESSALY_SERVICES names, if any. A file that cannot be
  // read or parsed is reported in `problem` and leaves the defaults in place.
  static ServiceEndpoints fromEnvironment(std::string* problem = nullptr);
  // defaults() overridden by a JSON text.
  static ServiceEndpoints fromJson(const std::string& text, std::string* problem = nullptr);

  ServiceEndpoint get(const std::string& role) const;
  void set(const std::string& role, ServiceEndpoint endpoint) {
    table_[role] = std::move(endpoint);
  }

 private:
  std::map<std::string, ServiceEndpoint> table_;
};
