/*
 * Runs the socket's lifecycle. connect() starts a WebSocketConnection on a serial queue or a
 * thread, and that connection reports back through the Owner overrides. Writes reach the write
 * queue only while connected. Delegate events are posted to the callback queue through the shared
 * CallbackGate. The destructor clears the gate's owner under its mutex, so callbacks that run
 * later do nothing. didDisconnect_ is touched only inside posted callbacks and lets each
 * connection report its end once.
 */
#include "net/QvWebSocket.h"

#include <algorithm>

#include "net/WebSocketFrameWriter.h"
#include "net/WebSocketWriteQueue.h"
#include "platform/Loop.h"
#include "platform/std/StdLoop.h"

QvWebSocket::QvWebSocket(std::string url, std::vector<std::string> optProtocols, Services services,
                         Limits limits)
    : url_(std::move(url)),
      parsedUrl_(WebSocketUrl::parse(url_)),
      optProtocols_(std::move(optProtocols)),
      services_(services),
      limits_(limits),
      gate_(std::make_shared<CallbackGate>()) {
  gate_->owner = this;
  queue_ = services_.callbackQueue;
  // Without a callback queue the socket starts a StdLoop of its own, which the destructor stops
  // last.
  if (!queue_) {
    ownQueue_ = std::make_unique<platform::StdLoop>();
    ownQueue_->start();
    queue_ = ownQueue_.get();
  }
  writeQueue_ = std::make_unique<WebSocketWriteQueue>(
      services_.random, isConnected_, limits_.closeTimeoutMs,
      WebSocketWriteQueue::Bounds{limits_.maxQueuedBytes, limits_.maxQueuedPongBytes},
      services_.queues);
}

// The order matters. Clearing the owner first turns queued callbacks into no-ops. Cancelling and
// shutting the stream make the connection's run return. The thread is then joined or the serial
// queue released, and only after that is the write queue the connection uses destroyed.
QvWebSocket::~QvWebSocket() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->owner = nullptr;
  }
  cancelled_ = true;
  writeQueue_->shutdownStream();
  if (thread_.joinable()) thread_.join();
  connectionQueue_.reset();  // ends its thread once the connection has ended
  writeQueue_.reset();
  if (ownQueue_) ownQueue_->stop();
}

template <typename Fn>
void QvWebSocket::postToQueue(Fn fn) {
  // The task captures the shared gate, not this, so it may run after the socket is gone and then
  // does nothing.
  queue_->post([gate = gate_, fn = std::move(fn)]() mutable {
    std::lock_guard lock(gate->mutex);
    if (gate->owner) fn(*gate->owner);
  });
}

void QvWebSocket::connect() {
  // While a connection runs, isCreated_ is already true, so a second connect() returns here.
  if (isCreated_.exchange(true)) return;
  if (thread_.joinable()) thread_.join();  // the previous connection has already ended
  // The reset is posted because didDisconnect_ is touched only on the callback queue.
  postToQueue([](QvWebSocket& socket) { socket.didDisconnect_ = false; });
  if (!parsedUrl_) {
    // Clearing isCreated_ lets connect() be tried again after an unparsable URL is reported with
    // code 2.
    isCreated_ = false;
    doDisconnect(QvWebSocketError{QvWebSocketError::kDomain, 2, "invalid URL: " + url_, {}});
    return;
  }
  if (services_.queues) {
    // Serial: a new connection starts only once the previous one has ended.
    if (!connectionQueue_)
      connectionQueue_ = services_.queues->makeSerialQueue("com.quorvel.websocket");
    connectionQueue_->post([this] { runConnection(); });
    return;
  }
  thread_ = std::thread([this] { runConnection(); });
}

void QvWebSocket::runConnection() {
  WebSocketConnection::Setup setup{
      *parsedUrl_,  optProtocols_,          services_.connector,    services_.random,
      *writeQueue_, limits_.maxMessageSize, limits_.drainTimeoutMs, limits_.handshakeTimeoutMs};
  WebSocketConnection(*this, std::move(setup), cancelled_).run();
  // isCreated_ drops only after run returns, so a new connect() cannot overlap a running
  // connection.
  isCreated_ = false;
}

void QvWebSocket::writeString(const char* text) {
  if (text) writeString(std::string_view(text));
}

void QvWebSocket::writeString(std::string_view text) {
  // Writes made while not connected are dropped without any report.
  if (!isConnected_) return;
  writeQueue_->sendCopy(WebSocketFrameWriter::opText, reinterpret_cast<const uint8_t*>(text.data()),
                        text.size());
}

void QvWebSocket::writeData(const std::vector<uint8_t>& data) {
  writeData(data.data(), data.size());
}

void QvWebSocket::writeData(const uint8_t* data, std::size_t size) {
  if (!isConnected_) return;
  writeQueue_->sendCopy(WebSocketFrameWriter::opBinary, data, size);
}

void QvWebSocket::disconnect() {
  send(WebSocketFrameWriter::opClose, WebSocketFrameWriter::closePayload(1000));
}

void QvWebSocket::send(uint8_t opcode, std::vector<uint8_t> payload) {
  if (!isConnected_) return;
  writeQueue_->send(opcode, std::move(payload));
}

void QvWebSocket::doDisconnect(std::optional<QvWebSocketError> error) {
  postToQueue([error = std::move(error)](QvWebSocket& socket) {
    // At most one disconnect report per connection. The disconnect() call sends close 1000 only if
    // the link is still up.
    if (socket.didDisconnect_) return;
    socket.didDisconnect_ = true;
    socket.disconnect();
    if (auto* delegate = socket.delegate_.load()) delegate->websocketDidDisconnect(socket, error);
  });
}

void QvWebSocket::connectionOpened() {
  // Set before the connect event is posted, so writes made inside websocketDidConnect are not
  // dropped.
  isConnected_ = true;
  postToQueue([](QvWebSocket& socket) {
    if (auto* delegate = socket.delegate_.load()) delegate->websocketDidConnect(socket);
  });
}

namespace {
// What a queued message costs besides its bytes.
constexpr std::size_t kCallbackOverhead = 64;
}  // namespace

bool QvWebSocket::admit(std::size_t size) {
  const std::size_t cost = size + kCallbackOverhead;
  std::size_t pending = gate_->pendingBytes.load();
  do {
    // The room is computed as limit minus pending, so the sum never overflows. With a limit of 100
    // and 60 pending, the room is 40, so even an empty message (cost 64) is refused. The
    // compare-exchange retries if another reservation changed pending meanwhile.
    if (cost > limits_.maxPendingCallbackBytes - std::min(pending, limits_.maxPendingCallbackBytes))
      return false;
  } while (!gate_->pendingBytes.compare_exchange_weak(pending, pending + cost));
  return true;
}

template <typename Fn>
void QvWebSocket::deliverNow(Fn fn) {
  std::lock_guard lock(gate_->mutex);
  if (!gate_->owner) return;
  if (auto* delegate = delegate_.load()) fn(*delegate);
}

bool QvWebSocket::connectionReceivedText(std::string text) {
  // Direct delivery runs on the connection thread and bypasses the callback limit.
  if (directMessages_) {
    deliverNow([&](QvWebSocketDelegate& d) { d.websocketDidReceiveMessage(*this, text); });
    return true;
  }
  if (!admit(text.size())) return false;
  const std::size_t cost = text.size() + kCallbackOverhead;
  queue_->post([gate = gate_, cost, text = std::move(text)] {
    std::lock_guard lock(gate->mutex);
    // The reserved bytes are released before the owner check, so they are returned even when the
    // socket is gone.
    gate->pendingBytes -= cost;
    QvWebSocket* socket = gate->owner;
    if (!socket) return;
    if (auto* delegate = socket->delegate_.load())
      delegate->websocketDidReceiveMessage(*socket, text);
  });
  return true;
}

bool QvWebSocket::connectionReceivedData(std::vector<uint8_t> data) {
  if (directMessages_) {
    deliverNow([&](QvWebSocketDelegate& d) { d.websocketDidReceiveData(*this, data); });
    return true;
  }
  if (!admit(data.size())) return false;
  const std::size_t cost = data.size() + kCallbackOverhead;
  queue_->post([gate = gate_, cost, data = std::move(data)] {
    std::lock_guard lock(gate->mutex);
    gate->pendingBytes -= cost;
    QvWebSocket* socket = gate->owner;
    if (!socket) return;
    if (auto* delegate = socket->delegate_.load()) delegate->websocketDidReceiveData(*socket, data);
  });
  return true;
}

void QvWebSocket::connectionFailed(QvWebSocketError error) {
  doDisconnect(std::move(error));
}

void QvWebSocket::connectionEnded(std::optional<QvWebSocketError> error) {
  // Cleared before the report is posted, so writes from the disconnect callback are dropped.
  isConnected_ = false;
  doDisconnect(std::move(error));
}
