#pragma once

#include <memory>
#include <string>

#include "net/QvWebSocket.h"
#include "speech/AsrSocket.h"

namespace platform {
class Loop;
}

// The dictation socket over our WebSocket client, its callbacks on the given queue.
class QvWebSocketAsrSocket final : public AsrSocket, private QvWebSocketDelegate {
 public:
  QvWebSocketAsrSocket(const std::string& url, QvWebSocket::Services services,
                       platform::Loop& queue, std::weak_ptr<Events> events);
  ~QvWebSocketAsrSocket() override;

  void connect() override { webSocket_.connect(); }
  void writeString(std::string_view text) override { webSocket_.writeString(text); }
  void disconnect() override { webSocket_.disconnect(); }
  bool isConnected() const override { return webSocket_.isConnected(); }

 private:
  void websocketDidConnect(QvWebSocket& socket) override;
  void websocketDidDisconnect(QvWebSocket& socket,
                              const std::optional<QvWebSocketError>& error) override;
  void websocketDidReceiveMessage(QvWebSocket& socket, const std::string& text) override;

  std::weak_ptr<Events> events_;
  QvWebSocket webSocket_;
};

class QvWebSocketAsrSocketFactory final : public AsrSocketFactory {
 public:
  QvWebSocketAsrSocketFactory(QvWebSocket::Services services, platform::Loop& queue)
      : services_(services), queue_(queue) {}
  std::shared_ptr<AsrSocket> makeSocket(const std::string& url,
                                        std::weak_ptr<AsrSocket::Events> events) override;

 private:
  QvWebSocket::Services services_;
  platform::Loop& queue_;
};
