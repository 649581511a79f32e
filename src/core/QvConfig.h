#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The settings store: string keys to string values over a per-user file, with a read cache of
// the known keys. Every setConfig rewrites the file atomically before it returns, so a value is
// durable once the call is back and a crash never leaves a half-written file. A file that cannot
// be read or parsed is set aside, never overwritten; a symlinked file is written through to its
// target. Thread-safe.
class QvConfig {
 public:
  // Reads the whole file at path into text: 0, or the errno of the failure (ENOENT when there is
  // no file). The default reads through POSIX; tests pass one that fails as a disk or a
  // permission would.
  using Reader = std::function<int(const std::string& path, std::string& text)>;

  // The store over the given file (created with its folder on the first write).
  explicit QvConfig(std::string filePath, Reader reader = {});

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
  // False when the file could neither be read nor set aside: values then live in memory only.
  bool persistent() const;

 private:
  void initDada();
  std::optional<std::map<std::string, std::string>> readFile();
  std::optional<std::map<std::string, std::string>> parse(const std::string& text);
  void setAsideBadFile(const std::string& why);
  void removeStaleTemporaries() const;
  bool writeFile() const;

  const std::string path_;
  const Reader reader_;
  bool writable_ = true;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> USER;    // the persistent domain as on disk
  std::map<std::string, std::string> config;  // the read cache
  // Values of a hand-edited file that are not text, numbers or booleans, as JSON text: never
  // read, but written back unchanged until the key is set.
  std::map<std::string, std::string> foreign_;
};
