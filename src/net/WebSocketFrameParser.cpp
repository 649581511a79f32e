/*
 * Parses server frames incrementally: feed puts any bytes held back from the last chunk in front
 * of the new ones and calls parseStep until the chunk is used up or parsing has stopped. Each step
 * either copies more payload of the frame in progress or reads and checks a new header. Control
 * frames go whole to handleControl, and data frames go piece by piece to handleData. Data
 * accumulates in the single message on readStack_, and complete() delivers it to the sink once its
 * last frame has fully arrived. fail() and a close frame set stopped_, after which feed returns at
 * once.
 */
#include "net/WebSocketFrameParser.h"

#include <algorithm>
#include <cstdio>

#include "net/Utf8Validator.h"

namespace {

constexpr uint8_t kContinuation = 0, kBinary = 2, kClose = 8, kPing = 9, kPong = 10;
constexpr uint64_t kMaxControlPayload = 125;

bool isKnownOpcode(uint8_t opcode) {
  // Accepts 0 to 2 (continuation, text, binary) and 8 to 10 (close, ping, pong); checkFirstBytes
  // fails on any other opcode.
  return opcode <= kBinary || (opcode >= kClose && opcode <= kPong);
}

uint64_t readBigEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  // Example: bytes 0x01 0x2C give (1 << 8) | 0x2C = 300.
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

WebSocketFrameParser::WebSocketFrameParser(Sink& sink, std::size_t maxMessageSize)
    : sink_(sink), maxMessageSize_(maxMessageSize) {}

void WebSocketFrameParser::feed(const uint8_t* data, std::size_t size) {
  if (stopped_) return;
  // joined lives as long as the loop does, so data may point into it; the held bytes go first
  // because they start the frame.
  std::vector<uint8_t> joined;
  if (!fragBuffer_.empty()) {
    joined.swap(fragBuffer_);
    joined.insert(joined.end(), data, data + size);
    data = joined.data();
    size = joined.size();
  }
  std::size_t used = 0;
  while (used < size && !stopped_) {
    std::size_t step = parseStep(data + used, size - used);
    if (step == 0) {
      // At most a frame header or one control frame: both are small.
      fragBuffer_.assign(data + used, data + size);
      return;
    }
    used += step;
  }
}

std::size_t WebSocketFrameParser::parseStep(const uint8_t* run, std::size_t size) {
  // Payload still owed by the current data frame comes before any new header.
  if (!readStack_.empty() && readStack_.back().bytesLeft > 0) return continuePayload(run, size);
  if (size < 2) return 0;
  if (!checkFirstBytes(run)) return size;
  Header header;
  if (!readHeader(run, size, header)) return 0;
  // available is the part of the payload this run holds: for example, 10 for a 100-byte payload
  // when only 10 bytes follow the header.
  std::size_t available = std::min<uint64_t>(size - header.size, header.length);
  if (header.opcode >= kClose) {
    if (header.length > kMaxControlPayload) {
      fail(1002, "control frame payload too long", false);
      return size;
    }
    if (available < header.length) return 0;  // control frames are handled whole
    return header.size + handleControl(header, run + header.size);
  }
  // A data frame consumes its header even when none of its payload has arrived yet; handleData
  // then records what is missing in bytesLeft.
  return header.size + handleData(header, run + header.size, available);
}

std::size_t WebSocketFrameParser::continuePayload(const uint8_t* run, std::size_t size) {
  QvWebSocketMessage& message = readStack_.back();
  std::size_t take = std::min<uint64_t>(size, static_cast<uint64_t>(message.bytesLeft));
  message.buffer.insert(message.buffer.end(), run, run + take);
  message.bytesLeft -= static_cast<int64_t>(take);
  complete();
  return take;
}

bool WebSocketFrameParser::checkFirstBytes(const uint8_t* run) {
  uint8_t opcode = run[0] & 0x0F;
  bool fin = (run[0] & 0x80) != 0;
  bool rsv = (run[0] & 0x70) != 0;
  bool masked = (run[1] & 0x80) != 0;
  if (opcode != kPong && (masked || rsv)) {
    fail(1002, "masked and rsv data is not currently supported");
  } else if (!isKnownOpcode(opcode)) {
    char text[40];
    std::snprintf(text, sizeof text, "unknown opcode: 0x%x", opcode);
    fail(1002, text);
  } else if (!fin && (opcode == kClose || opcode == kPing)) {
    fail(1002, "control frames can't be fragmented");
  }
  return !stopped_;
}

bool WebSocketFrameParser::readHeader(const uint8_t* run, std::size_t size, Header& header) {
  header.fin = (run[0] & 0x80) != 0;
  header.opcode = run[0] & 0x0F;
  uint8_t lengthCode = run[1] & 0x7F;
  int extra = lengthCode == 126 ? 2 : lengthCode == 127 ? 8 : 0;
  header.size = 2 + static_cast<std::size_t>(extra) + ((run[1] & 0x80) ? 4 : 0);
  if (size < header.size) return false;
  header.length = extra == 0 ? lengthCode : readBigEndian(run + 2, extra);
  return true;
}

std::size_t WebSocketFrameParser::handleControl(const Header& header, const uint8_t* payload) {
  std::size_t length = header.length;
  if (header.opcode == kClose) {
    stopped_ = true;
    readStack_.clear();
    sink_.onClose(closeCode(payload, length));
  } else if (header.opcode == kPing) {
    sink_.onPing(std::vector<uint8_t>(payload, payload + length));
  }
  return length;  // a pong is ignored
}

std::size_t WebSocketFrameParser::handleData(const Header& header, const uint8_t* payload,
                                             std::size_t available) {
  QvWebSocketMessage* message = startOrContinue(header);
  if (!message) return 0;
  // Written as a subtraction from the limit so that a huge 64-bit length cannot wrap a sum;
  // buffer.size() stays within the limit because every frame passes this check before it is
  // appended.
  if (header.length > maxMessageSize_ - message->buffer.size()) {
    fail(1009, "message too big");
    return 0;
  }
  // The frame's whole payload is reserved at once (the limit was checked), so a large message
  // is neither regrown nor copied as its pieces arrive.
  const std::size_t needed = message->buffer.size() + header.length;
  if (needed > message->buffer.capacity()) {
    // Doubling is capped at maxMessageSize_. For example, with capacity 1000 and 1500 bytes
    // needed, it reserves 2000.
    message->buffer.reserve(std::min(std::max(needed, 2 * message->buffer.capacity()),
                                     std::max(needed, maxMessageSize_)));
  }
  message->buffer.insert(message->buffer.end(), payload, payload + available);
  // Example: a 100-byte payload with 10 bytes in this run leaves bytesLeft at 90, and
  // continuePayload takes the rest from later runs.
  message->bytesLeft = static_cast<int64_t>(header.length - available);
  message->frameCount += 1;
  message->isFin = header.fin;
  complete();
  return available;
}

QvWebSocketMessage* WebSocketFrameParser::startOrContinue(const Header& header) {
  QvWebSocketMessage* current = readStack_.empty() ? nullptr : &readStack_.back();
  bool continuation = header.opcode == kContinuation;
  if (current && continuation) return current;
  if (current) {
    fail(1002, "second and beyond of fragment message must be a continue frame");
  } else if (!continuation) {
    // Only opcodes 1 and 2 start a message here, since checkFirstBytes lets through no other data
    // opcode.
    readStack_.push_back(QvWebSocketMessage{false, header.opcode, 0, 0, {}});
    return &readStack_.back();
  } else if (!header.fin) {
    fail(1002, "continue frame before a binary or text frame");
  } else {
    fail(1002, "first frame can't be a continue frame");
  }
  return nullptr;
}

void WebSocketFrameParser::complete() {
  QvWebSocketMessage& message = readStack_.back();
  if (!message.isFin || message.bytesLeft > 0) return;
  QvWebSocketMessage done = std::move(message);
  readStack_.pop_back();
  if (done.code == kBinary) {
    sink_.onBinary(std::move(done.buffer));
  } else if (!Utf8Validator::isValid(done.buffer.data(), done.buffer.size())) {
    fail(1007, "invalid UTF-8 text", false);
  } else {
    sink_.onText(std::string(done.buffer.begin(), done.buffer.end()));
  }
}

void WebSocketFrameParser::fail(uint16_t code, const std::string& description, bool report) {
  stopped_ = true;
  // Clearing both buffers drops any half-built message and any held-back bytes; with stopped_ set,
  // nothing is parsed again.
  readStack_.clear();
  fragBuffer_.clear();
  sink_.onFailure(code, description, report);
}

uint16_t WebSocketFrameParser::closeCode(const uint8_t* payload, std::size_t size) {
  // An empty payload maps to 1000, and a one-byte payload, which cannot hold a code, maps to 1002.
  // A reserved code, or a reason that is not valid UTF-8, also becomes 1002. Example: 0x03 0xE8
  // yields 1000.
  if (size == 0) return 1000;
  if (size == 1) return 1002;
  auto code = static_cast<uint16_t>(readBigEndian(payload, 2));
  bool reserved = code < 1000 || (code >= 1004 && code <= 1006) || (code >= 1012 && code <= 2999);
  if (reserved) return 1002;
  if (size > 2 && !Utf8Validator::isValid(payload + 2, size - 2)) return 1002;
  return code;
}
