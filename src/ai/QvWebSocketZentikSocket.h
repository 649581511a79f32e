#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/ZentikSocket.h"
#include "net/QvWebSocket.h"
#include "net/WebSocketUrl.h"

// The link's socket over QvWebSocket, with every callback on the main loop (so the socket is
// never destroyed on its own thread). Destroying it lets the last frames leave: it closes the
// connection and waits for the end of it, at most kLeaveMs, before tearing it down.
class QvWebSocketZentikSocket final : public ZentikSocket, private QvWebSocketDelegate {
 public:
  static constexpr int64_t kLeaveMs = 500;

  // Answers, on the main loop and without waiting, true when nobody listens at the link's host
  // and port (see platform::loopbackRefuses); empty or false: connect as usual.
  using AbsentPeer = std::function<bool(const std::string& host, uint16_t port)>;

  QvWebSocketZentikSocket(const std::string& url, QvWebSocket::Services services,
                          Listener& listener, AbsentPeer absent = {});
  ~QvWebSocketZentikSocket() override;

  // While the application is away an attempt is the probe alone: no connection thread wakes
  // and nothing hops back to the main loop; the failure is told at once.
  void connect() override;
  bool isConnected() const override { return socket_->isConnected(); }
  void writeString(const std::string& text) override { socket_->writeString(text); }

  // Makes sockets for ZentikTool; services.callbackQueue must be the main loop.
  static ZentikSocketFactory factory(std::string url, QvWebSocket::Services services,
                                     AbsentPeer absent = {});

 private:
  void websocketDidConnect(QvWebSocket& socket) override;
  void websocketDidDisconnect(QvWebSocket& socket,
                              const std::optional<QvWebSocketError>& error) override;
  void websocketDidReceiveMessage(QvWebSocket& socket, const std::string& text) override;
  void websocketDidReceiveData(QvWebSocket& socket, const std::vector<uint8_t>& data) override;

  Listener& listener_;
  AbsentPeer absent_;
  std::optional<WebSocketUrl> url_;
  std::unique_ptr<QvWebSocket> socket_;
};
