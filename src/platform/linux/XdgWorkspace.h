#pragma once

#include "platform/Workspace.h"

namespace platform {

// Opens URLs with xdg-open, started with posix_spawn (never through a shell).
class XdgWorkspace final : public Workspace {
 public:
  bool openURL(const std::string& url) override;
  // Asks the desktop's file manager to show the file (org.freedesktop.FileManager1 ShowItems
  // through gdbus); without one answering, opens the file's folder instead.
  bool revealFile(const std::string& path) override;
};

}  // namespace platform
