#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A hand-driven server on a loopback TCP socket, for what no WebSocket library would send:
// the test scripts each byte. Every wait has a time limit.
class RawPeer {
 public:
  struct Frame {
    bool fin = false;
    uint8_t opcode = 0;
    bool masked = false;
    uint8_t lengthCode = 0;        // the 7-bit length field as sent
    std::vector<uint8_t> payload;  // unmasked
  };

  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/") const;

  bool accept();
  // The client's request head, empty when none came in time.
  std::string readRequestHead();
  // "HTTP/1.1 101 ..." with the right Sec-WebSocket-Accept for the request.
  static std::string upgradeResponse(const std::string& requestHead);
  // Accepts, reads the request and answers 101 followed by extra bytes in the same write.
  bool handshake(const std::vector<uint8_t>& extra = {});

  void send(const std::vector<uint8_t>& bytes);
  void send(const std::string& text);
  // Fault mode of a server that floods pings and never reads: sends up to maxBytes of 125-byte
  // pings, a batch at a time, until stop() says so. Returns the bytes sent.
  std::size_t floodPings(std::size_t maxBytes, const std::function<bool()>& stop);
  std::optional<Frame> readFrame();
  // True when the client closed the TCP connection in time (any bytes before are skipped).
  bool waitForClientEnd();
  void closeConnection();
  // Resets the connection (RST instead of FIN).
  void resetConnection();

  // An unmasked server frame.
  static std::vector<uint8_t> frame(uint8_t firstByte, const std::vector<uint8_t>& payload);
  static std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

 private:
  bool readExact(uint8_t* data, std::size_t size);

  int listenFd_ = -1;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<uint8_t> pending_;  // read but not yet consumed
  std::chrono::milliseconds limit_{15000};
};
