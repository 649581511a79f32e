#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/ZentikVoiceHandOver.h"
#include "app/AppPorts.h"
#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "core/ServiceEndpoints.h"
#include "net/QvWebSocket.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"

class ZentikInstaller;

// Puts the AI link together for the program: the link to the AI application, its installer with
// the download windows, and the voice hand-over of the AI key.
class ZentikWiring {
 public:
  struct Services {
    platform::Loop& mainLoop;
    platform::QueueFactory& queues;
    core::NotificationCenter& center;
    QvConfig& config;
    platform::Workspace& workspace;
    platform::HttpClient& http;
    QvWebSocket::Services sockets;  // callbackQueue is set to the main loop here
    ServiceEndpoints endpoints;
    std::function<QWidget*()> mainWindow;
    std::function<void()> selectAIPage;
    std::function<bool()> hasAIDevice;
  };

  explicit ZentikWiring(Services services);
  ~ZentikWiring();

  // For the controller's factory: the download window first, then the link.
  std::unique_ptr<ZentikPort> makeDownloadWindow();
  std::unique_ptr<ZentikPort> makeTool();
  VoiceHandOver& voiceHandOver() { return handOver_; }

 private:
  Services services_;
  ZentikVoiceHandOver handOver_;
  ZentikInstaller* installer_ = nullptr;  // owned by the download window's port
};
