#pragma once

#include <memory>
#include <string>

#include "net/QvWebSocket.h"
#include "platform/std/StdLoop.h"
#include "speech/AsrSocket.h"

// The dictation socket over our WebSocket client, its callbacks on the given queue.
class QvWebSocketAsrSocket final : public AsrSocket, private QvWebSocketDelegate {
 public:
  QvWebSocketAsrSocket(const std::string& url, QvWebSocket::Services services,
                       platform::Loop& queue, std::weak_ptr<Events> events,
                       QvWebSocketLimits limits = {});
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

// Retired sockets are released on a thread of the factory's own: releasing one joins its
// connection thread, which may sit in a name look-up for seconds. Destroy the factory after the
// clients that use it and before the connector.
class QvWebSocketAsrSocketFactory final : public AsrSocketFactory {
 public:
  // Dictation results are small; anything near this is a faulty or hostile service.
  static constexpr std::size_t kMaxResultSize = 1 << 20;

  QvWebSocketAsrSocketFactory(QvWebSocket::Services services, platform::Loop& queue);
  ~QvWebSocketAsrSocketFactory() override;
  std::shared_ptr<AsrSocket> makeSocket(const std::string& url,
                                        std::weak_ptr<AsrSocket::Events> events) override;
  void retire(std::shared_ptr<AsrSocket> socket) override;

 private:
  QvWebSocket::Services services_;
  platform::Loop& queue_;
  platform::StdLoop reaper_;
};
