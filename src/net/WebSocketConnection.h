#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/QvWebSocketError.h"
#include "net/WebSocketFrameParser.h"
#include "net/WebSocketHandshake.h"
#include "net/WebSocketUrl.h"
#include "platform/TimerHandle.h"

namespace platform {
class ByteStream;
class SecureRandom;
class StreamConnector;
}  // namespace platform
class WebSocketWriteQueue;

// One connection attempt, run start to end on the socket's connection thread: open the stream,
// handshake, read and parse frames, tear down. Events go to the owner.
class WebSocketConnection final : private WebSocketFrameParser::Sink {
 public:
  class Owner {
   public:
    virtual ~Owner() = default;
    virtual void connectionOpened() = 0;
    // False when the receiver is too far behind to take the message.
    virtual bool connectionReceivedText(std::string text) = 0;
    virtual bool connectionReceivedData(std::vector<uint8_t> data) = 0;
    // A failure to report now, while the connection waits for the server to close.
    virtual void connectionFailed(QvWebSocketError error) = 0;
    // The streams are closed and the writes done.
    virtual void connectionEnded(std::optional<QvWebSocketError> error) = 0;
  };

  struct Setup {
    WebSocketUrl url;
    std::vector<std::string> protocols;
    platform::StreamConnector& connector;
    platform::SecureRandom& random;
    WebSocketWriteQueue& writer;
    std::size_t maxMessageSize;
    int64_t drainTimeoutMs;
    int64_t handshakeTimeoutMs;
  };

  WebSocketConnection(Owner& owner, Setup setup, const std::atomic<bool>& cancelled);

  void run();

 private:
  std::optional<QvWebSocketError> open();
  std::optional<QvWebSocketError> readUntilEnd();
  // False once the handshake is rejected.
  bool acceptHandshakeBytes(const uint8_t* data, std::size_t size);
  // Readies the next read for the rest of a large frame; returns the (possibly moved) buffer.
  uint8_t* expectRestOfFrame();
  void tearDown(std::optional<QvWebSocketError> error);
  void overwhelmed();

  void onText(std::string text) override;
  void onBinary(std::vector<uint8_t> data) override;
  void onPing(std::vector<uint8_t> payload) override;
  void onClose(uint16_t code) override;
  void onFailure(uint16_t code, const std::string& description, bool report) override;

  Owner& owner_;
  Setup setup_;
  const std::atomic<bool>& cancelled_;
  std::shared_ptr<platform::ByteStream> stream_;
  std::optional<WebSocketHandshake> handshake_;
  WebSocketFrameParser parser_;
  std::vector<uint8_t> readBuffer_;
  bool upgraded_ = false;
  bool overwhelmed_ = false;  // messages are refused from then on
  platform::TimerHandle handshakeDeadline_;
};
