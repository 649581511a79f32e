#pragma once

#include <string>
#include <vector>

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntryIndex.h"

namespace platform {

// Opens URLs with xdg-open, started with posix_spawn (never through a shell). Applications are
// found among the installed desktop entries and started with GIO, or raised through the window
// manager when a window of theirs is already open.
class XdgWorkspace final : public Workspace {
 public:
  // The application folders of the process environment.
  XdgWorkspace();
  explicit XdgWorkspace(std::vector<std::string> applicationDirs);

  bool openURL(const std::string& url) override;
  // Asks the desktop's file manager to show the file (org.freedesktop.FileManager1 ShowItems
  // through gdbus); without one answering, opens the file's folder instead.
  bool revealFile(const std::string& path) override;
  bool openApplication(const std::vector<std::string>& desktopIds) override;
  bool openApplicationNamed(const std::string& spokenName) override;

 private:
  static bool start(const DesktopEntry& entry);

  DesktopEntryIndex index_;
};

}  // namespace platform
