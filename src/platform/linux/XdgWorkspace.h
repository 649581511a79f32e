#pragma once

#include "platform/Workspace.h"

namespace platform {

// Opens URLs with xdg-open, started with posix_spawn (never through a shell).
class XdgWorkspace final : public Workspace {
 public:
  bool openURL(const std::string& url) override;
};

}  // namespace platform
