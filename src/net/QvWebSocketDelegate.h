#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/QvWebSocketError.h"

class QvWebSocket;

// Receiver of a socket's events, all called on the socket's callback queue. Every operation is
// optional.
class QvWebSocketDelegate {
 public:
  virtual ~QvWebSocketDelegate() = default;
  virtual void websocketDidConnect(QvWebSocket& /*socket*/) {}
  virtual void websocketDidDisconnect(QvWebSocket& /*socket*/,
                                      const std::optional<QvWebSocketError>& /*error*/) {}
  virtual void websocketDidReceiveMessage(QvWebSocket& /*socket*/, const std::string& /*text*/) {}
  virtual void websocketDidReceiveData(QvWebSocket& /*socket*/,
                                       const std::vector<uint8_t>& /*data*/) {}
};
