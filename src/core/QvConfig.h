#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/SettingKeys.h"

// The settings store: string keys to string values over a per-user file, with a read cache of
// the known keys. Changes reach the file by a thread of the store's own: a change is written at
// once and those made during a rewrite go together into the next one, each an atomic rewrite
// (temporary file, fsync, rename). No caller waits for the disk, and a kill loses at most the
// changes of the last rewrite or two (a rewrite takes milliseconds), never the file. A file that
// cannot be read or parsed is set aside, never overwritten; a symlinked file is written through to
// its target. Thread-safe.
//
// What runs where: getConfig and setConfig on any thread, under one lock that is never held
// across file input or output; the rewrites on the writer thread, started by the first change;
// flush() and the destructor write what is pending on the calling thread.
class QvConfig {
 public:
  // The file system as the store uses it; tests replace a part to fail or watch it.
  struct Files {
    // Reads the whole file at path into text: 0, or the errno of the failure (ENOENT when there
    // is no file).
    std::function<int(const std::string& path, std::string& text)> read;
    // Replaces the file at target with text atomically, fsync'd when sync; false, errno set,
    // when it could not.
    std::function<bool(const std::string& target, const std::string& text, bool sync)> write;
  };

  // The store over the given file (created with its folder on the first write).
  explicit QvConfig(std::string filePath, Files files = {});
  // Writes what is still pending.
  ~QvConfig();
  QvConfig(const QvConfig&) = delete;
  QvConfig& operator=(const QvConfig&) = delete;

  // The process-wide store: the installed one, or one over defaultPath() made on first use and
  // written out at exit.
  static QvConfig& getInstance();
  // Makes config the process-wide store (tests, start-up); nullptr goes back to the default.
  static void installInstance(QvConfig* config);
  // $XDG_CONFIG_HOME/tessaly/settings.json, or ~/.config/tessaly/settings.json.
  static std::string defaultPath();
  // The keys whose stored values are loaded at start, in loading order.
  static const std::vector<std::string>& loadingList();
  // Keys this Linux build adds (the chosen voice keys of keyboards without F20 and F19), loaded
  // at start like the list above.
  static const std::vector<std::string>& linuxKeys();
  // The default of Files::write.
  static bool writeAtomically(const std::string& target, const std::string& text, bool sync);

  std::optional<std::string> getConfig(const std::string& key) const;
  // Puts the value in the cache and has it written soon; none removes the key.
  void setConfig(const std::string& key, const std::optional<std::string>& data);
  // Typed reads and writes of the keys in core::kSettings. A value that is absent or fails the
  // key's check reads as the table's default, so every reader gives a key the same meaning.
  bool isOn(core::FlagKey key) const;
  void setOn(core::FlagKey key, bool on);
  int64_t choice(core::ChoiceKey key) const;
  void setChoice(core::ChoiceKey key, int64_t index);
  std::string text(core::TextKey key) const;
  void setText(core::TextKey key, const std::string& value);
  // The stored value of a key of the table, unchecked (language rows, which their tables check).
  std::optional<std::string> stored(core::SettingKey key) const;

  // Every value set so far is in the file when this returns.
  void flush();

  const std::string& filePath() const { return path_; }
  // False when the file could neither be read nor set aside: values then live in memory only.
  bool persistent() const;

 private:
  void initDada();
  std::optional<std::map<std::string, std::string>> readFile();
  std::optional<std::map<std::string, std::string>> parse(const std::string& text);
  void setAsideBadFile(const std::string& why);
  void removeStaleTemporaries() const;
  std::string fileText() const;
  void writerLoop();
  void writePending();

  const std::string path_;
  const Files files_;
  bool writable_ = true;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> USER;    // the persistent domain as on disk
  std::map<std::string, std::string> config;  // the read cache
  // Values of a hand-edited file that are not text, numbers or booleans, as JSON text: never
  // read, but written back unchanged until the key is set.
  std::map<std::string, std::string> foreign_;

  std::mutex writing_;  // one rewrite at a time, in the order of their snapshots
  std::condition_variable changed_;
  bool dirty_ = false;    // changes not yet handed to a rewrite
  bool durable_ = false;  // one of them outlives the run: the rewrite is fsync'd
  bool stopping_ = false;
  std::thread writer_;
};
