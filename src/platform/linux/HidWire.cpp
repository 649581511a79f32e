/*
 * Encodes and decodes the simulator messages. encode writes a placeholder length, the kind and the
 * handle, then the kind's fields, and patches the length last. The decoder appends incoming bytes
 * in feed and tracks how far next() has read in consumed_. The consumed prefix is erased only on
 * the next feed, so several next() calls parse from one buffer. The first error is kept in error_
 * and stops all further feeding and decoding.
 */
#include "platform/linux/HidWire.h"

namespace platform {

namespace {

// These helpers write and read least significant byte first.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::vector<uint8_t> HidWireMessage::encode() const {
  // The length is patched in once the body is written behind it: one buffer, no copy.
  std::vector<uint8_t> body(4, 0);
  // 4 length bytes, 9 for kind and handle, and 16 for attach, the largest fixed body.
  body.reserve(4 + 9 + 16 + data.size());
  body.push_back(kind);
  put64(body, description.handle);
  switch (kind) {
    case attach:
      put32(body, description.vendorId);
      put32(body, description.productId);
      put32(body, description.maxInputReportSize);
      put32(body, description.maxOutputReportSize);
      break;
    case openReply:
      body.push_back(ok ? 1 : 0);
      break;
    case input:
      // An input message puts the report id byte before the data.
      body.push_back(reportId);
      body.insert(body.end(), data.begin(), data.end());
      break;
    case output:
      body.insert(body.end(), data.begin(), data.end());
      break;
    case remove:
    case open:
    case close:
      break;
  }
  // The length excludes its own four bytes. Example: an open message is 13 bytes with length 9.
  const auto length = static_cast<uint32_t>(body.size() - 4);
  for (int i = 0; i < 4; ++i)
    body[static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  return body;
}

void HidWireDecoder::feed(const uint8_t* bytes, std::size_t length) {
  // After an error, incoming bytes are dropped.
  if (!error_.empty()) return;
  if (consumed_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes, bytes + length);
}

std::optional<HidWireMessage> HidWireDecoder::next() {
  // Fewer than four unread bytes cannot even give the length.
  if (!error_.empty() || buffer_.size() - consumed_ < 4) return std::nullopt;
  const uint8_t* at = buffer_.data() + consumed_;
  const uint32_t size = get32(at);
  // 9 is the kind byte plus the handle. The length is checked before its body arrives, so an
  // oversized length is an error at once rather than something to wait for.
  if (size < 9 || size > kMaxMessage) {
    error_ = "bad message length " + std::to_string(size);
    return std::nullopt;
  }
  // A partial message leaves consumed_ unchanged, so the next call starts over at its length.
  if (buffer_.size() - consumed_ < 4 + std::size_t{size}) return std::nullopt;
  const uint8_t* body = at + 4;
  HidWireMessage message;
  message.kind = static_cast<HidWireMessage::Kind>(body[0]);
  message.description.handle = get64(body + 1);
  const uint8_t* rest = body + 9;
  const std::size_t restSize = size - 9;
  bool fits = true;
  switch (message.kind) {
    case HidWireMessage::attach:
      // Exactly four 32-bit fields.
      fits = restSize == 16;
      if (fits) {
        message.description.vendorId = get32(rest);
        message.description.productId = get32(rest + 4);
        message.description.maxInputReportSize = get32(rest + 8);
        message.description.maxOutputReportSize = get32(rest + 12);
      }
      break;
    case HidWireMessage::openReply:
      fits = restSize == 1;
      if (fits) message.ok = rest[0] != 0;
      break;
    case HidWireMessage::input:
      // The report id byte is required; the data after it may be empty.
      fits = restSize >= 1;
      if (fits) {
        message.reportId = rest[0];
        message.data.assign(rest + 1, rest + restSize);
      }
      break;
    case HidWireMessage::output:
      // Output takes any remaining length, including none.
      message.data.assign(rest, rest + restSize);
      break;
    case HidWireMessage::remove:
    case HidWireMessage::open:
    case HidWireMessage::close:
      fits = restSize == 0;
      break;
    default:
      error_ = "unknown message kind " + std::to_string(body[0]);
      return std::nullopt;
  }
  if (!fits) {
    error_ = "bad message body for kind " + std::to_string(body[0]);
    return std::nullopt;
  }
  // Only a whole, valid message advances consumed_.
  consumed_ += 4 + size;
  return message;
}

}  // namespace platform
