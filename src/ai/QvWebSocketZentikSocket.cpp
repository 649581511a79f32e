/*
 * Adapts QvWebSocket to the ZentikSocket interface. The constructor makes this object the socket's
 * delegate, and each delegate callback forwards to the Listener; binary frames are reduced to
 * their length. connect can end early through the AbsentPeer probe. factory captures the url,
 * services and probe, so each listener gets a fresh socket built the same way.
 */
#include "ai/QvWebSocketZentikSocket.h"

#include <chrono>
#include <thread>

namespace {

// These limits apply to every socket made here. The close and drain timeouts use the same kLeaveMs
// that bounds the destructor's wait.
QvWebSocket::Limits linkLimits() {
  QvWebSocket::Limits limits;
  // The application's answers are ignored; a peer that floods gets closed early.
  limits.maxMessageSize = 1 << 20;
  limits.maxPendingCallbackBytes = 4 << 20;
  limits.handshakeTimeoutMs = 3000;  // the heartbeat retries every 3 s anyway
  limits.closeTimeoutMs = QvWebSocketZentikSocket::kLeaveMs;
  limits.drainTimeoutMs = QvWebSocketZentikSocket::kLeaveMs;
  return limits;
}

}  // namespace

QvWebSocketZentikSocket::QvWebSocketZentikSocket(const std::string& url,
                                                 QvWebSocket::Services services, Listener& listener,
                                                 AbsentPeer absent)
    : listener_(listener),
      absent_(std::move(absent)),
      url_(WebSocketUrl::parse(url)),
      socket_(
          std::make_unique<QvWebSocket>(url, std::vector<std::string>{}, services, linkLimits())) {
  socket_->setDelegate(this);
}

QvWebSocketZentikSocket::~QvWebSocketZentikSocket() {
  // Clearing the delegate first means the closing connection reports nothing to the listener
  // during teardown.
  socket_->setDelegate(nullptr);
  if (socket_->isConnected()) {
    // Runs at quit, after the main loop has stopped: the exit notice must still reach the peer.
    socket_->disconnect();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLeaveMs);
    // Polls every 5 ms. The wait ends as soon as isCreated turns false, and at the latest after
    // kLeaveMs (500 ms).
    while (socket_->isCreated() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  socket_.reset();
}

void QvWebSocketZentikSocket::connect() {
  // The probe runs only when one was given, the url parsed and no socket exists yet. When the
  // probe reports no peer, the listener hears of the disconnect synchronously, from inside
  // connect.
  if (absent_ && url_ && !socket_->isCreated() && absent_(url_->host, url_->effectivePort())) {
    listener_.socketDidDisconnect();
    return;
  }
  socket_->connect();
}

ZentikSocketFactory QvWebSocketZentikSocket::factory(std::string url,
                                                     QvWebSocket::Services services,
                                                     AbsentPeer absent) {
  return [url = std::move(url), services,
          absent = std::move(absent)](Listener& listener) -> std::unique_ptr<ZentikSocket> {
    return std::make_unique<QvWebSocketZentikSocket>(url, services, listener, absent);
  };
}

void QvWebSocketZentikSocket::websocketDidConnect(QvWebSocket& /*socket*/) {
  listener_.socketDidConnect();
}

void QvWebSocketZentikSocket::websocketDidDisconnect(
    QvWebSocket& /*socket*/, const std::optional<QvWebSocketError>& /*error*/) {
  listener_.socketDidDisconnect();
}

void QvWebSocketZentikSocket::websocketDidReceiveMessage(QvWebSocket& /*socket*/,
                                                         const std::string& text) {
  listener_.socketDidReceiveText(text);
}

void QvWebSocketZentikSocket::websocketDidReceiveData(QvWebSocket& /*socket*/,
                                                      const std::vector<uint8_t>& data) {
  // Only the size of a binary frame reaches the listener; its bytes are dropped here.
  listener_.socketDidReceiveData(data.size());
}
