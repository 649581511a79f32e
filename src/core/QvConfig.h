#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The settings store: string keys to string values over a per-user file, with a read cache of
// the known keys. Every setConfig rewrites the file atomically before it returns, so a value is
// durable once the call is back and a crash never leaves a half-written file. Thread-safe.
class QvConfig {
 public:
  // The store over the given file (created with its folder on the first write).
  explicit QvConfig(std::string filePath);

  // The process-wide store: the installed one, or one over defaultPath() made on first use.
  static QvConfig& getInstance();
  // Makes config the process-wide store (tests, start-up); nullptr goes back to the default.
  static void installInstance(QvConfig* config);
  // $XDG_CONFIG_HOME/tessaly/settings.json, or ~/.config/tessaly/settings.json.
  static std::string defaultPath();
  // The keys whose stored values are loaded at start, in loading order.
  static const std::vector<std::string>& loadingList();

  std::optional<std::string> getConfig(const std::string& key) const;
  // Writes the value through to the file, then into the cache; none removes the key.
  void setConfig(const std::string& key, const std::optional<std::string>& data);

  const std::string& filePath() const { return path_; }

 private:
  void initDada();
  std::optional<std::map<std::string, std::string>> readFile();
  void setAsideBadFile(const std::string& why);
  bool writeFile() const;

  const std::string path_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> USER;    // the persistent domain as on disk
  std::map<std::string, std::string> config;  // the read cache
};
