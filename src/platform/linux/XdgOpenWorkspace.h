#pragma once

#include "platform/Workspace.h"

namespace platform {

// Opens links with xdg-open, started directly (never through a shell).
class XdgOpenWorkspace final : public Workspace {
 public:
  bool openURL(const std::string& url) override;
};

}  // namespace platform
