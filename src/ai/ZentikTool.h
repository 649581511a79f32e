#pragma once

#include <memory>
#include <string>

#include "ai/ZentikSocket.h"
#include "core/NotificationCenter.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

// The local link to the AI application: reconnects and asks for a heartbeat every 3 s, keeps the
// latest user text while the link is down and sends it once a new connection has settled. While
// the application is absent an attempt is the one connection try: no heartbeat is built and the
// console hears of the failure once until the link changes.
// Heartbeat and exit messages are never queued. Main loop only.
class ZentikTool final : private ZentikSocket::Listener {
 public:
  static constexpr int64_t kHeartbeatMs = 3000;
  static constexpr int64_t kSettleMs = 2000;  // a fresh connection is given this before text

  ZentikTool(platform::Loop& mainLoop, core::NotificationCenter& center,
             ZentikSocketFactory makeSocket);
  ~ZentikTool() override;
  ZentikTool(const ZentikTool&) = delete;
  ZentikTool& operator=(const ZentikTool&) = delete;

  void addHeartbeat();
  void removeHeartbeat();
  void connectService();
  // Posts "ai_app_heartbeat" / "ai_app_quorvel_exit"; the controller builds and sends.
  void toHeartBeat();
  void sendEixt();
  // At quit: the exit notice, then no more heartbeats.
  void destroy();

  // Sent only while connected, otherwise dropped.
  void sendHeartBeat(const std::string& message);
  // Kept as the one waiting message; sent at once while connected.
  void sendContent(const std::string& message);

  bool isLog() const { return isLog_; }
  const std::string& content() const { return content_; }

 private:
  void sendData(const std::string& message);
  void delayToSend();
  void socketDidConnect() override;
  void socketDidDisconnect() override;
  void socketDidReceiveText(const std::string& text) override;
  void socketDidReceiveData(std::size_t size) override;

  platform::Loop& mainLoop_;
  core::NotificationCenter& center_;
  ZentikSocketFactory makeSocket_;
  std::unique_ptr<ZentikSocket> webSocket_;
  bool isLog_ = true;
  bool quietRetries_ = false;  // a failed attempt was logged; later ones are not
  std::string content_;
  platform::TimerHandle heartBeatTimer_;
  platform::DelayedCall pendingSend_;
  platform::LifetimeToken alive_;
};
