#pragma once

#include <functional>
#include <optional>
#include <string>

// The user's download folder as the desktop names it: XDG_DOWNLOAD_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs), else ~/Downloads.
class DownloadFolder {
 public:
  using Environment = std::function<std::optional<std::string>(const char* name)>;
  using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

  // Nothing without a home.
  static std::optional<std::string> resolve(const Environment& environment,
                                            const ReadFile& readFile);
  static std::optional<std::string> fromProcess();
  // The value of XDG_DOWNLOAD_DIR in a user-dirs.dirs text, "$HOME" expanded; nothing when absent
  // or not an absolute path.
  static std::optional<std::string> fromUserDirs(const std::string& text, const std::string& home);
};
