/*
 * Runs a scripted WebSocket server on a kernel-chosen loopback port, so a test decides every byte
 * the client receives. The constructor binds and listens. handshake accepts one client, reads the
 * HTTP request head and answers 101, optionally followed by extra bytes. All reads go through
 * readExact, which buffers received bytes in pending_ so readRequestHead and readFrame can take
 * exact counts. Every wait is a poll bounded by limit_. closeConnection and resetConnection drop
 * only the client socket and its buffer; the listening socket lives until destruction.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "net/WebSocketHandshake.h"

namespace {

// poll returns 0 on timeout and -1 on error, so both give false; a hangup also counts as an event,
// which lets callers then see end of stream from recv.
bool waitReadable(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
}

}  // namespace

RawPeer::RawPeer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zero-initialised port asks the kernel for a free port; getsockname below reads the chosen
  // one back into port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size);
  ::listen(listenFd_, 4);
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

RawPeer::~RawPeer() {
  closeConnection();
  ::close(listenFd_);
}

std::string RawPeer::url(const std::string& path) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + path;
}

bool RawPeer::accept() {
  // A readable listening socket means a connection is queued, so accept4 does not block past
  // limit_.
  if (!waitReadable(listenFd_, limit_)) return false;
  fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  return fd_ >= 0;
}

std::string RawPeer::readRequestHead() {
  std::string head;
  // Taking one byte at a time from readExact stops exactly at the blank line; anything the client
  // sent after it stays in pending_ for readFrame.
  while (head.find("\r\n\r\n") == std::string::npos) {
    uint8_t byte = 0;
    if (!readExact(&byte, 1)) return {};
    head.push_back(static_cast<char>(byte));
  }
  return head;
}

std::string RawPeer::upgradeResponse(const std::string& requestHead) {
  const std::string field = "Sec-WebSocket-Key: ";
  // The key runs from just after the field name up to the next CRLF.
  auto start = requestHead.find(field) + field.size();
  std::string key = requestHead.substr(start, requestHead.find("\r\n", start) - start);
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         WebSocketHandshake::expectedAccept(key) + "\r\n\r\n";
}

bool RawPeer::handshake(const std::vector<uint8_t>& extra) {
  if (!accept()) return false;
  std::string head = readRequestHead();
  if (head.empty()) return false;
  auto response = bytes(upgradeResponse(head));
  // The extra bytes go into the same buffer as the 101 response, so a test can check a client that
  // gets frames together with the handshake.
  response.insert(response.end(), extra.begin(), extra.end());
  send(response);
  return true;
}

void RawPeer::send(const std::vector<uint8_t>& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; on
    // error or zero the loop gives up silently.
    ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void RawPeer::send(const std::string& text) {
  send(bytes(text));
}

std::size_t RawPeer::floodPings(std::size_t maxBytes, const std::function<bool()>& stop) {
  // 0x89 is FIN plus the ping opcode, and 125 is the largest control payload, so each ping is 127
  // bytes and a batch of 512 is 65024 bytes.
  const std::vector<uint8_t> ping = frame(0x89, std::vector<uint8_t>(125, 'p'));
  std::vector<uint8_t> batch;
  for (int i = 0; i < 512; ++i) batch.insert(batch.end(), ping.begin(), ping.end());
  std::size_t sent = 0;
  // The limit is checked before each batch, so maxBytes 100000 sends two batches and returns
  // 130048.
  while (sent < maxBytes && !stop()) {
    send(batch);
    sent += batch.size();
  }
  return sent;
}

bool RawPeer::readExact(uint8_t* data, std::size_t size) {
  while (pending_.size() < size) {
    if (fd_ < 0 || !waitReadable(fd_, limit_)) return false;
    uint8_t buffer[65536];
    // Each recv takes up to 64 KiB into pending_; 0 means the peer closed, so the read fails.
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.insert(pending_.end(), buffer, buffer + n);
  }
  std::memcpy(data, pending_.data(), size);
  // Only the consumed prefix is erased; the rest stays for the next call.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
  return true;
}

std::optional<RawPeer::Frame> RawPeer::readFrame() {
  uint8_t head[2];
  // Byte 0 holds FIN (0x80) and the opcode (low nibble); byte 1 holds the mask bit and the 7-bit
  // length code.
  if (!readExact(head, 2)) return std::nullopt;
  Frame frame{(head[0] & 0x80) != 0,
              static_cast<uint8_t>(head[0] & 0x0F),
              (head[1] & 0x80) != 0,
              static_cast<uint8_t>(head[1] & 0x7F),
              {}};
  uint64_t length = frame.lengthCode;
  // Code 126 means a 16-bit big-endian length follows, 127 a 64-bit one; for example 126 then 0x01
  // 0x2C gives 300.
  int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
  uint8_t ext[8];
  if (extra && !readExact(ext, static_cast<std::size_t>(extra))) return std::nullopt;
  // length held the code 126 or 127, so it is cleared before the extended bytes are shifted in.
  if (extra) length = 0;
  for (int i = 0; i < extra; ++i) length = (length << 8) | ext[i];
  // An unmasked frame keeps the all-zero mask, so the XOR loop leaves its payload unchanged.
  uint8_t mask[4] = {0, 0, 0, 0};
  if (frame.masked && !readExact(mask, 4)) return std::nullopt;
  frame.payload.resize(length);
  if (length && !readExact(frame.payload.data(), length)) return std::nullopt;
  for (std::size_t i = 0; i < length; ++i) frame.payload[i] ^= mask[i % 4];
  return frame;
}

bool RawPeer::waitForClientEnd() {
  for (;;) {
    if (fd_ < 0 || !waitReadable(fd_, limit_)) return false;
    uint8_t buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Incoming bytes are discarded; recv returning 0 (orderly close) or an error counts as the
    // client having ended, while a poll timeout returns false.
    if (n <= 0) return true;
  }
}

void RawPeer::closeConnection() {
  if (fd_ >= 0) ::close(fd_);
  // Clearing fd_ and pending_ makes later reads fail and lets a new accept start with an empty
  // buffer.
  fd_ = -1;
  pending_.clear();
}

void RawPeer::resetConnection() {
  if (fd_ < 0) return;
  // Linger on with a zero timeout makes close send RST and drop unsent data instead of a normal
  // FIN.
  linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  closeConnection();
}

// The mask bit is never set. Size 125 gives one length byte; 200 gives 126, 0x00, 0xC8; 70000
// gives 127 and eight bytes ending 0x01 0x11 0x70.
std::vector<uint8_t> RawPeer::frame(uint8_t firstByte, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out{firstByte};
  std::size_t size = payload.size();
  if (size <= 125) {
    out.push_back(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    out.insert(out.end(), {126, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  } else {
    out.push_back(127);
    // Shifting from 56 down writes the 64-bit length most significant byte first.
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
