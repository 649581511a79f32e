/*
 * Finds the download folder from user-dirs.dirs. resolve reads HOME and XDG_CONFIG_HOME through
 * the injected environment function and loads the file through the injected reader, so either can
 * be replaced. fromProcess wires these to getenv and an ifstream read. fromUserDirs parses the
 * text, and resolve falls back to $HOME/Downloads whenever that parse yields nothing.
 */
#include "ai/DownloadFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::optional<std::string> DownloadFolder::fromUserDirs(const std::string& text,
                                                        const std::string& home) {
  std::istringstream lines(text);
  std::string line;
  const std::string key = "XDG_DOWNLOAD_DIR=";
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(" \t");
    // Leading spaces and tabs are skipped. A line commented out with '#' does not match, because
    // '#' is neither a space nor a tab.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    // The first matching line decides the result. An unquoted value ends the search with nothing
    // instead of trying later lines.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    // Only a leading "$HOME" is expanded. For example, "$HOME/Dl" with home "/home/a" gives
    // "/home/a/Dl".
    if (value.rfind("$HOME", 0) == 0) value.replace(0, 5, home);
    // "$HOME/" alone means the desktop has no download folder of its own.
    if (value.empty() || value.front() != '/' || value == home || value == home + "/") {
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> DownloadFolder::resolve(const Environment& environment,
                                                   const ReadFile& readFile) {
  const auto home = environment("HOME");
  if (!home || home->empty()) return std::nullopt;
  const auto configHome = environment("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME is treated the same as an unset one.
  const std::string config = configHome && !configHome->empty() ? *configHome : *home + "/.config";
  if (const auto text = readFile(config + "/user-dirs.dirs")) {
    if (auto folder = fromUserDirs(*text, *home)) return folder;
  }
  return *home + "/Downloads";
}

std::optional<std::string> DownloadFolder::fromProcess() {
  return resolve(
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
        if (!value) return std::nullopt;
        return std::string(value);
      },
      [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      });
}
