#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/ZentikInstaller.h"
#include "ai/ZentikMessage.h"
#include "ai/ZentikTool.h"
#include "core/QvConfig.h"
#include "platform/Workspace.h"

// The application controller's side of the AI link: builds the messages the tool sends and opens
// the AI application, falling back to the installer when it is not there. Main loop only.
class ZentikLink {
 public:
  // Desktop entry ids the AI application installs under, in order of preference.
  static const std::vector<std::string>& desktopIds();

  struct Services {
    platform::Loop& mainLoop;
    core::NotificationCenter& center;
    QvConfig& config;
    platform::Workspace& workspace;
    ZentikSocketFactory sockets;
    ZentikInstaller* installer = nullptr;               // none: nothing is offered
    std::function<bool()> hasAIDevice;                  // none: false
    std::function<std::vector<std::string>()> snCodes;  // none: no device serial codes
  };

  explicit ZentikLink(Services services);

  void openAIWindow();
  void sendContentToAIAPP(const std::string& text);
  void sendHeartBeatToAIAPP();
  void sendExitToAIAPP();
  // At quit: the exit notice goes out, the heartbeat stops.
  void destroy() { tool_.destroy(); }

  ZentikMessage message(int64_t type, const std::string& text) const;
  ZentikTool& tool() { return tool_; }

 private:
  Services services_;
  ZentikTool tool_;
};
