/*
 * Wraps ZentikTool with message building. Each send builds a ZentikMessage stamped with the time,
 * the device flag, the serial codes, this machine's MAC address and the stored user id, then hands
 * the encoded message to the tool. openAIWindow tries the desktop entries, and when none opens it
 * logs the failure and starts the installer's version lookup.
 */
#include "ai/ZentikLink.h"

#include "core/QvUtils.h"

const std::vector<std::string>& ZentikLink::desktopIds() {
  static const std::vector<std::string> ids = {"com.quorvel.Zentik", "zentik"};
  return ids;
}

ZentikLink::ZentikLink(Services services)
    : services_(std::move(services)),
      tool_(services_.mainLoop, services_.center, services_.sockets) {}

void ZentikLink::openAIWindow() {
  if (services_.workspace.openApplication(desktopIds())) return;
  QvUtils::M_LOG("打开失败");
  QvUtils::sendLog(0, QvUtils::getSystemTime(), "Zentik 打开失败");
  if (services_.installer) services_.installer->searchAIVersion();
}

ZentikMessage ZentikLink::message(int64_t type, const std::string& text) const {
  ZentikMessage m;
  m.messageType = type;
  m.context = text;
  m.sendTime = QvUtils::getTime("yyyy-MM-dd HH:mm:ss");
  // An empty hasAIDevice counts as no device.
  m.connectC4AI = services_.hasAIDevice && services_.hasAIDevice();
  if (services_.snCodes) m.snList = services_.snCodes();
  // A missing or empty MAC address leaves macList empty.
  if (const auto mac = QvUtils::currentMACAddress(); mac && !mac->empty()) {
    m.macList.push_back(*mac);
  }
  m.userId = services_.config.text("login_user_id");
  return m;
}

void ZentikLink::sendContentToAIAPP(const std::string& text) {
  tool_.sendContent(message(ZentikMessage::kUserText, text).encoded());
}

void ZentikLink::sendHeartBeatToAIAPP() {
  tool_.sendHeartBeat(message(ZentikMessage::kHeartbeat, "").encoded());
}

void ZentikLink::sendExitToAIAPP() {
  // The exit message uses the tool's heartbeat send, the same path as sendHeartBeatToAIAPP.
  tool_.sendHeartBeat(message(ZentikMessage::kExit, "").encoded());
}
