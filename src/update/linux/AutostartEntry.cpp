/*
 * Keeps the start-at-login switch as a desktop entry file. The file's presence is the state:
 * writing it turns the switch on and deleting it turns it off.
 */
#include "update/linux/AutostartEntry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace fs = std::filesystem;

AutostartEntry::AutostartEntry(std::string configHome, std::string program)
    : configHome_(std::move(configHome)), program_(std::move(program)) {}

std::string AutostartEntry::configHomeFromEnvironment() {
  const char* config = std::getenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe)
  // XDG_CONFIG_HOME is used only when it is absolute. Otherwise HOME plus "/.config" is used,
  // which becomes "/.config" when HOME is unset.
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
  return std::string(home ? home : "") + "/.config";
}

std::string AutostartEntry::path() const {
  return configHome_ + "/autostart/com.quorvel.Tessaly.desktop";
}

bool AutostartEntry::enabled() const {
  std::error_code ec;
  return fs::is_regular_file(path(), ec);
}

bool AutostartEntry::setEnabled(bool on, std::string* why) {
  std::error_code ec;
  if (!on) {
    // Removing an entry that is not there reports no error, so switching off twice succeeds.
    fs::remove(path(), ec);
    if (ec && why) *why = ec.message();
    return !ec;
  }
  fs::create_directories(fs::path(path()).parent_path(), ec);
  // The entry is written to a side file and then renamed over the real one. This way the autostart
  // folder never holds a half-written entry.
  const std::string temporary = path() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessaly\n"
           "Comment=Voice typing with your voice mouse or keyboard\n"
           "Exec="
        << program_
        << "\n"
           "Icon=com.quorvel.Tessaly\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
    // This also fails when the stream never opened, for example when the folder could not be
    // created.
    if (!out.flush()) {
      if (why) *why = "cannot write " + temporary;
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, path(), ec);
  if (ec && why) *why = ec.message();
  return !ec;
}
