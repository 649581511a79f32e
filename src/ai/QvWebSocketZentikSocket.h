#pragma once

#include <memory>
#include <string>

#include "ai/ZentikSocket.h"
#include "net/QvWebSocket.h"

// The link's socket over QvWebSocket, with every callback on the main loop (so the socket is
// never destroyed on its own thread). Destroying it lets the last frames leave: it closes the
// connection and waits for the end of it, at most kLeaveMs, before tearing it down.
class QvWebSocketZentikSocket final : public ZentikSocket, private QvWebSocketDelegate {
 public:
  static constexpr int64_t kLeaveMs = 500;

  QvWebSocketZentikSocket(const std::string& url, QvWebSocket::Services services,
                          Listener& listener);
  ~QvWebSocketZentikSocket() override;

  void connect() override { socket_->connect(); }
  bool isConnected() const override { return socket_->isConnected(); }
  void writeString(const std::string& text) override { socket_->writeString(text); }

  // Makes sockets for ZentikTool; services.callbackQueue must be the main loop.
  static ZentikSocketFactory factory(std::string url, QvWebSocket::Services services);

 private:
  void websocketDidConnect(QvWebSocket& socket) override;
  void websocketDidDisconnect(QvWebSocket& socket,
                              const std::optional<QvWebSocketError>& error) override;
  void websocketDidReceiveMessage(QvWebSocket& socket, const std::string& text) override;
  void websocketDidReceiveData(QvWebSocket& socket, const std::vector<uint8_t>& data) override;

  Listener& listener_;
  std::unique_ptr<QvWebSocket> socket_;
};
