#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/QvWebSocketDelegate.h"
#include "net/QvWebSocketError.h"
#include "net/WebSocketConnection.h"
#include "net/WebSocketUrl.h"

namespace platform {
class Loop;
class QueueFactory;
class SecureRandom;
class StdLoop;
class StreamConnector;
}  // namespace platform
class WebSocketWriteQueue;

struct QvWebSocketLimits {
  std::size_t maxMessageSize = 16 * 1024 * 1024;  // larger messages close the link with 1009
  // Frames waiting to be written, and of those the pongs a server asked for: a server that stops
  // reading ends the link once either passes its bound.
  std::size_t maxQueuedBytes = 16 * 1024 * 1024;
  std::size_t maxQueuedPongBytes = 64 * 1024;
  // Received messages waiting for the callback queue; a server that sends faster than they are
  // handled gets close 1008 once they pass this.
  std::size_t maxPendingCallbackBytes = 32 * 1024 * 1024;
  int64_t handshakeTimeoutMs = 10000;  // for the response head once the stream is open
  int64_t closeTimeoutMs = 5000;       // how long to wait for the server to close after our close
  int64_t drainTimeoutMs = 2000;       // how long tear-down waits for a stuck write
};

// The client side of the WebSocket protocol over ws or wss. Each connection runs on a serial
// queue of its own; frames are written at once when nothing waits, else by a serial write
// queue; the delegate hears of every event on the callback queue it is given.
//
// What runs where:
//   caller       connect(): start the connection; write*(), disconnect(): mask the frame and
//                send it at once without waiting when nothing is queued, else queue it
//   connection   open the stream, handshake, read 64 KiB at a time, parse, answer pings and
//                closes through the write queue, tear down (drain writes, close, report once);
//                with direct messages, hand each message to the delegate
//   write queue  write the frames that could not go at once, in order, waiting as needed; a
//                failed write shuts the stream down
//   callbacks    every other delegate call, posted to the callback queue
//
// Callbacks already queued when the socket is destroyed find it gone and do nothing; one running
// on another thread is waited for. The destructor also ends the connection's thread, which may
// sit in a name look-up for seconds: an owner on a main loop hands the socket to a thread of its
// own to destroy (see QvWebSocketAsrSocketFactory).
class QvWebSocket final : private WebSocketConnection::Owner {
 public:
  struct Services {
    platform::StreamConnector& connector;
    platform::SecureRandom& random;
    // Where callbacks run (setQueue() may change it); none: a thread of the socket's own.
    platform::Loop* callbackQueue = nullptr;
    // Makes the connection's and the writes' serial queues; none: plain threads.
    platform::QueueFactory* queues = nullptr;
  };
  using Limits = QvWebSocketLimits;

  QvWebSocket(std::string url, std::vector<std::string> optProtocols, Services services,
              Limits limits = {});
  ~QvWebSocket() override;
  QvWebSocket(const QvWebSocket&) = delete;
  QvWebSocket& operator=(const QvWebSocket&) = delete;

  // Not owned; null detaches. Set and cleared on the callback queue's thread.
  void setDelegate(QvWebSocketDelegate* delegate) { delegate_ = delegate; }
  // Where callbacks run. Change it only while no connection is running.
  void setQueue(platform::Loop& queue) { queue_ = &queue; }
  // Received messages go to the delegate at once on the connection thread instead of through
  // the callback queue (so possibly ahead of a connect event still queued there): for a delegate
  // that hands them to a queue of its own and bounds that backlog itself. Such a delegate must not
  // let the socket be destroyed on that thread: the destructor waits for it. Set before connect().
  void setDirectMessages(bool direct) { directMessages_ = direct; }

  void connect();
  // Text frame with the UTF-8 bytes; a null text sends nothing.
  void writeString(const char* text);
  void writeString(std::string_view text);
  void writeData(const std::vector<uint8_t>& data);
  void writeData(const uint8_t* data, std::size_t size);
  // Sends close 1000; the connection ends when the server closes.
  void disconnect();

  bool isConnected() const { return isConnected_; }
  // A connection attempt or connection is running (connect() is ignored meanwhile).
  bool isCreated() const { return isCreated_; }
  const std::string& url() const { return url_; }
  const std::vector<std::string>& optProtocols() const { return optProtocols_; }

 private:
  // Lets queued callbacks find out whether the socket still exists; the lock keeps it from being
  // destroyed on another thread while a callback runs.
  struct CallbackGate {
    std::recursive_mutex mutex;
    QvWebSocket* owner = nullptr;
    std::atomic<std::size_t> pendingBytes{0};  // received messages not yet handed over
  };

  template <typename Fn>
  void postToQueue(Fn fn);
  void doDisconnect(std::optional<QvWebSocketError> error);
  void runConnection();
  void send(uint8_t opcode, std::vector<uint8_t> payload);

  void connectionOpened() override;
  bool connectionReceivedText(std::string text) override;
  bool connectionReceivedData(std::vector<uint8_t> data) override;
  // Counts a received message against the callback limit; false when it is over.
  bool admit(std::size_t size);
  // Calls fn with the delegate now, unless the socket is going away.
  template <typename Fn>
  void deliverNow(Fn fn);
  void connectionFailed(QvWebSocketError error) override;
  void connectionEnded(std::optional<QvWebSocketError> error) override;

  std::string url_;
  std::optional<WebSocketUrl> parsedUrl_;
  std::vector<std::string> optProtocols_;
  Services services_;
  Limits limits_;
  platform::Loop* queue_ = nullptr;
  std::unique_ptr<platform::StdLoop> ownQueue_;  // only when there is no main loop at all
  std::atomic<QvWebSocketDelegate*> delegate_{nullptr};
  std::shared_ptr<CallbackGate> gate_;
  bool didDisconnect_ = false;  // confined to the callback queue
  std::atomic<bool> isConnected_{false};
  std::atomic<bool> isCreated_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> directMessages_{false};
  std::unique_ptr<WebSocketWriteQueue> writeQueue_;
  std::shared_ptr<platform::Loop> connectionQueue_;  // from services_.queues
  std::thread thread_;                               // without it
};
