#include "ai/ZentikTool.h"

#include "core/QvUtils.h"

ZentikTool::ZentikTool(platform::Loop& mainLoop, core::NotificationCenter& center,
                       ZentikSocketFactory makeSocket)
    : mainLoop_(mainLoop),
      center_(center),
      makeSocket_(std::move(makeSocket)),
      pendingSend_(mainLoop) {
  addHeartbeat();
}

ZentikTool::~ZentikTool() {
  alive_.end();
  removeHeartbeat();
  pendingSend_.cancel();
}

void ZentikTool::addHeartbeat() {
  if (heartBeatTimer_.isPending()) return;
  platform::LifetimeToken::Watch alive = alive_.watch();
  heartBeatTimer_ = mainLoop_.repeat(kHeartbeatMs, [this, alive] {
    if (alive.expired()) return;
    connectService();
    toHeartBeat();
  });
}

void ZentikTool::removeHeartbeat() {
  heartBeatTimer_.cancel();
}

void ZentikTool::connectService() {
  if (!webSocket_) {
    if (!makeSocket_) return;
    webSocket_ = makeSocket_(*this);
    if (!webSocket_) return;
  }
  if (!webSocket_->isConnected()) {
    // While the application stays away every 3 s attempt would log the same two lines.
    if (!quietRetries_) QvUtils::M_LOG("开始连接websocket");
    webSocket_->connect();
  }
}

void ZentikTool::toHeartBeat() {
  // A heartbeat is dropped while the link is down: building it (the message carries the
  // hardware address) would be work for nothing every 3 s.
  if (webSocket_ && webSocket_->isConnected()) center_.post("ai_app_heartbeat");
}

void ZentikTool::sendEixt() {
  center_.post("ai_app_quorvel_exit");
}

void ZentikTool::destroy() {
  sendEixt();
  removeHeartbeat();
}

void ZentikTool::sendHeartBeat(const std::string& message) {
  if (webSocket_ && webSocket_->isConnected()) sendData(message);
}

void ZentikTool::sendContent(const std::string& message) {
  content_ = message;
  // A connection still settling sends it when its delay ends.
  if (webSocket_ && webSocket_->isConnected() && !pendingSend_.isPending()) {
    content_.clear();
    sendData(message);
    return;
  }
  QvUtils::M_LOG("Zentik 未连接，消息等待发送");
}

void ZentikTool::sendData(const std::string& message) {
  webSocket_->writeString(message);
}

void ZentikTool::delayToSend() {
  if (content_.empty()) return;
  // Lost again while settling: it waits for the next connection.
  if (!webSocket_ || !webSocket_->isConnected()) return;
  const std::string message = std::move(content_);
  content_.clear();
  sendData(message);
}

void ZentikTool::socketDidConnect() {
  QvUtils::M_LOG("连接成功回调");
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "Zentik 连接成功");
  isLog_ = false;
  quietRetries_ = false;
  if (!content_.empty()) pendingSend_.schedule(kSettleMs, [this] { delayToSend(); });
}

void ZentikTool::socketDidDisconnect() {
  if (!quietRetries_) QvUtils::M_LOG("连接失败回调");
  quietRetries_ = true;  // until the next connection
  pendingSend_.cancel();
  if (!isLog_) {
    QvUtils::sendLog(1, QvUtils::getSystemTime(), "Zentik 断开连接");
    isLog_ = true;
  }
}

void ZentikTool::socketDidReceiveText(const std::string& /*text*/) {
  // dealData: the application's answers carry nothing this program acts on.
}

void ZentikTool::socketDidReceiveData(std::size_t /*size*/) {
  QvUtils::M_LOG("接收Data回调");
}
