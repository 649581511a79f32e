#include "net/WebSocketConnection.h"

#include "net/WebSocketFrameWriter.h"
#include "net/WebSocketWriteQueue.h"
#include "platform/ByteStream.h"
#include "platform/SecureRandom.h"
#include "platform/StreamConnector.h"

namespace {

// Large enough that a big message arrives in few reads; allocated once per connection.
constexpr std::size_t kReadSize = 64 * 1024;
// While a frame larger than that comes, each read waits for up to this much of its rest: the
// server's pieces would otherwise wake the reader every 64 KiB or less, and the wake-ups, not the
// copying, cost most (on two cores a third of the connections ran at a third of the speed).
// Smaller than a whole large frame so that reading overlaps the server's sending. Kept once grown.
constexpr std::size_t kLargeReadSize = 256 * 1024;

QvWebSocketError streamError(const platform::StreamError& error) {
  return {error.domain, error.code, error.description, {}};
}

QvWebSocketError invalidUpgrade(int status) {
  return {QvWebSocketError::kDomain,
          1,
          "Invalid HTTP upgrade",
          {{QvWebSocketError::kHttpStatusKey, status}}};
}

QvWebSocketError writeError(const platform::StreamError& error) {
  if (error.description.empty()) {
    return {QvWebSocketError::kDomain, 1, "output stream error during write", {}};
  }
  return streamError(error);
}

}  // namespace

WebSocketConnection::WebSocketConnection(Owner& owner, Setup setup,
                                         const std::atomic<bool>& cancelled)
    : owner_(owner),
      setup_(std::move(setup)),
      cancelled_(cancelled),
      parser_(*this, setup_.maxMessageSize) {}

void WebSocketConnection::run() {
  if (auto error = open()) {
    tearDown(error);
    return;
  }
  tearDown(readUntilEnd());
}

std::optional<QvWebSocketError> WebSocketConnection::open() {
  auto key = WebSocketHandshake::makeKey(setup_.random);
  if (!key) return QvWebSocketError{QvWebSocketError::kDomain, 1, "no secure random bytes", {}};
  handshake_.emplace(setup_.url, setup_.protocols, *key);
  platform::StreamEndpoint endpoint{setup_.url.host, setup_.url.effectivePort(),
                                    setup_.url.isSecure()};
  platform::StreamError error;
  stream_ = setup_.connector.open(endpoint, cancelled_, error);
  if (!stream_) return streamError(error);
  setup_.writer.attach(stream_);
  if (cancelled_) return std::nullopt;
  // A server that accepts the connection and never answers must not hold it for ever.
  handshakeDeadline_ = setup_.writer.shutdownAfter(setup_.handshakeTimeoutMs);
  std::string request = handshake_->request();
  std::size_t written = 0;
  while (written < request.size()) {
    auto result = stream_->write(reinterpret_cast<const uint8_t*>(request.data()) + written,
                                 request.size() - written);
    if (!result.ok() || result.count == 0) return writeError(result.error);
    written += result.count;
  }
  return std::nullopt;
}

std::optional<QvWebSocketError> WebSocketConnection::readUntilEnd() {
  readBuffer_.resize(kReadSize);
  uint8_t* buffer = readBuffer_.data();
  while (!cancelled_) {
    auto result = stream_->read(buffer, readBuffer_.size());
    // A failed write shut the stream down: that failure is the cause.
    if (!result.ok()) {
      if (auto failed = setup_.writer.takeError()) return writeError(*failed);
    }
    if (result.status == platform::IoResult::Status::error) return streamError(result.error);
    if (result.status == platform::IoResult::Status::end) {
      if (!upgraded_) return invalidUpgrade(handshake_->statusCode());
      return std::nullopt;
    }
    if (upgraded_) {
      parser_.feed(buffer, result.count);
    } else if (!acceptHandshakeBytes(buffer, result.count)) {
      return invalidUpgrade(handshake_->statusCode());
    }
    if (upgraded_) buffer = expectRestOfFrame();
  }
  return std::nullopt;
}

uint8_t* WebSocketConnection::expectRestOfFrame() {
  const std::size_t left = parser_.payloadLeft();
  if (left <= kReadSize) {
    stream_->expectAtLeast(1);
    return readBuffer_.data();
  }
  if (readBuffer_.size() < kLargeReadSize) readBuffer_.resize(kLargeReadSize);
  stream_->expectAtLeast(std::min(left, readBuffer_.size()));
  return readBuffer_.data();
}

bool WebSocketConnection::acceptHandshakeBytes(const uint8_t* data, std::size_t size) {
  auto status = handshake_->feed(data, size);
  if (status == WebSocketHandshake::Status::rejected) return false;
  if (status == WebSocketHandshake::Status::incomplete) return true;
  upgraded_ = true;
  handshakeDeadline_.cancel();
  owner_.connectionOpened();
  const auto& rest = handshake_->remainder();
  if (!rest.empty()) parser_.feed(rest.data(), rest.size());
  return true;
}

void WebSocketConnection::tearDown(std::optional<QvWebSocketError> error) {
  handshakeDeadline_.cancel();
  setup_.writer.drain(setup_.drainTimeoutMs);
  setup_.writer.detach();
  stream_.reset();
  owner_.connectionEnded(std::move(error));
}

void WebSocketConnection::onText(std::string text) {
  if (!overwhelmed_ && !owner_.connectionReceivedText(std::move(text))) overwhelmed();
}

void WebSocketConnection::onBinary(std::vector<uint8_t> data) {
  if (!overwhelmed_ && !owner_.connectionReceivedData(std::move(data))) overwhelmed();
}

void WebSocketConnection::overwhelmed() {
  overwhelmed_ = true;
  setup_.writer.send(WebSocketFrameWriter::opClose, WebSocketFrameWriter::closePayload(1008));
  owner_.connectionFailed(
      {QvWebSocketError::kDomain, 1008, "messages arrive faster than they are handled", {}});
}

void WebSocketConnection::onPing(std::vector<uint8_t> payload) {
  setup_.writer.send(WebSocketFrameWriter::opPong, std::move(payload));
}

void WebSocketConnection::onClose(uint16_t code) {
  setup_.writer.send(WebSocketFrameWriter::opClose, WebSocketFrameWriter::closePayload(code));
  owner_.connectionFailed({QvWebSocketError::kDomain, code, "connection closed by the server", {}});
}

void WebSocketConnection::onFailure(uint16_t code, const std::string& description, bool report) {
  setup_.writer.send(WebSocketFrameWriter::opClose, WebSocketFrameWriter::closePayload(code));
  if (report) owner_.connectionFailed({QvWebSocketError::kDomain, code, description, {}});
}
