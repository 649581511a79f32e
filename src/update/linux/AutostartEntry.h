#pragma once

#include <string>

// The opt-in start at login: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, or ~/.config/autostart). The file is the state, so removing it
// with the desktop's own start-up tool turns the switch off as well.
class AutostartEntry {
 public:
  // configHome: the XDG config folder; program: what the entry starts.
  AutostartEntry(std::string configHome, std::string program);

  static std::string configHomeFromEnvironment();

  std::string path() const;
  bool enabled() const;
  // Writes or removes the entry; false, with the reason in `why`, when that failed.
  bool setEnabled(bool on, std::string* why);

 private:
  std::string configHome_;
  std::string program_;
};
