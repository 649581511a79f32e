/*
 * Adapts the WebSocket client to the dictation socket interface. Each WebSocket callback is passed
 * on to the events object only while that object still exists. The factory builds sockets with
 * caps on result size and hands retired sockets to its reaper thread to be released.
 */
#include "speech/QvWebSocketAsrSocket.h"

QvWebSocketAsrSocket::QvWebSocketAsrSocket(const std::string& url, QvWebSocket::Services services,
                                           platform::Loop& queue, std::weak_ptr<Events> events,
                                           QvWebSocketLimits limits)
    : events_(std::move(events)), webSocket_(url, {}, services, limits) {
  // The queue is set before the delegate, so the first callback this object can receive already
  // arrives on the given queue.
  webSocket_.setQueue(queue);
  webSocket_.setDelegate(this);
}

QvWebSocketAsrSocket::~QvWebSocketAsrSocket() {
  // Cleared first so that no callback can reach this object while its members are being torn down.
  webSocket_.setDelegate(nullptr);
}

void QvWebSocketAsrSocket::websocketDidConnect(QvWebSocket&) {
  // The events object is held weakly: once the client is gone, the event is dropped rather than
  // delivered.
  if (auto events = events_.lock()) events->socketDidConnect(*this);
}

void QvWebSocketAsrSocket::websocketDidDisconnect(QvWebSocket&,
                                                  const std::optional<QvWebSocketError>& error) {
  if (auto events = events_.lock()) events->socketDidDisconnect(*this, error);
}

void QvWebSocketAsrSocket::websocketDidReceiveMessage(QvWebSocket&, const std::string& text) {
  if (auto events = events_.lock()) events->socketDidReceiveMessage(*this, text);
}

QvWebSocketAsrSocketFactory::QvWebSocketAsrSocketFactory(QvWebSocket::Services services,
                                                         platform::Loop& queue)
    : services_(services), queue_(queue) {
  // The reaper runs for the factory's whole life, so retire() may post to it at any time after
  // construction.
  reaper_.start();
}

QvWebSocketAsrSocketFactory::~QvWebSocketAsrSocketFactory() {
  reaper_.stop();
}

std::shared_ptr<AsrSocket> QvWebSocketAsrSocketFactory::makeSocket(
    const std::string& url, std::weak_ptr<AsrSocket::Events> events) {
  QvWebSocketLimits limits;
  // A message above 1 MiB is refused by the WebSocket limits; the pending-callback budget is four
  // such results, 4 MiB.
  limits.maxMessageSize = kMaxResultSize;
  limits.maxPendingCallbackBytes = 4 * kMaxResultSize;
  return std::make_shared<QvWebSocketAsrSocket>(url, services_, queue_, std::move(events), limits);
}

void QvWebSocketAsrSocketFactory::retire(std::shared_ptr<AsrSocket> socket) {
  if (!socket) return;
  // The last reference moves into the reaper task, so the socket's destructor, and whatever it
  // waits on, runs on the reaper thread instead of the caller's.
  reaper_.post([socket = std::move(socket)]() mutable { socket.reset(); });
}
