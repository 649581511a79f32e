#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One installed application's desktop entry, as far as finding and launching it needs.
struct DesktopEntry {
  std::string id;    // "org.example.App" (a sub-folder "kde/x.desktop" gives "kde-x")
  std::string path;  // the .desktop file
  std::string startupWmClass;
  std::string execName;  // the program of Exec, without its folder
  // Every Name, GenericName and Keywords value, all languages.
  std::vector<std::string> names;
  std::vector<std::string> genericNames;
  std::vector<std::string> keywords;
};

// The installed applications: the "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS
// plus the flatpak and snap export folders. The folders are read anew on every look-up, so an
// application installed while we run is found; an earlier folder hides an entry of the same id
// in a later one, as the desktop menus do.
class DesktopEntryIndex {
 public:
  using Environment = std::function<std::optional<std::string>(const char* name)>;

  explicit DesktopEntryIndex(std::vector<std::string> applicationDirs)
      : dirs_(std::move(applicationDirs)) {}

  // The folders in order of precedence for this environment.
  static std::vector<std::string> applicationDirs(const Environment& environment);
  static Environment processEnvironment();

  // The entry of a desktop id ("org.example.App" or "org.example.App.desktop").
  std::optional<DesktopEntry> find(const std::string& desktopId) const;
  // The entry a spoken application name means: its Name in any language, else its
  // GenericName, else one of its Keywords, compared without regard to Latin letter case and
  // surrounding blanks. None when no entry carries the name.
  std::optional<DesktopEntry> match(const std::string& spokenName) const;

  // Reads one entry; none when the file is not a launchable application entry.
  static std::optional<DesktopEntry> parse(const std::string& text, std::string id,
                                           std::string path);

 private:
  std::vector<DesktopEntry> all() const;

  std::vector<std::string> dirs_;
};

}  // namespace platform
