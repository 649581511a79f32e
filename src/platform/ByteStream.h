#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Why a stream failed. The domain tells where the code comes from ("posix" for errno values,
// "tls" for certificate and handshake failures, "resolver" for name look-ups).
struct StreamError {
  std::string domain;
  int code = 0;
  std::string description;
};

// Result of one read or write: count > 0 bytes moved, or the end of the stream (reads only), or
// an error.
struct IoResult {
  enum class Status { ok, end, error };
  Status status = Status::ok;
  std::size_t count = 0;
  StreamError error;

  static IoResult bytes(std::size_t n) { return {Status::ok, n, {}}; }
  static IoResult ended() { return {Status::end, 0, {}}; }
  static IoResult failed(StreamError e) { return {Status::error, 0, std::move(e)}; }
  bool ok() const { return status == Status::ok; }
};

// A connected byte stream (TCP or TLS over TCP). One thread may read while another writes;
// shutdown() may be called from any thread and wakes both (reads then end, writes fail).
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Blocks until at least one byte is available, the stream ends or fails.
  virtual IoResult read(uint8_t* data, std::size_t size) = 0;
  // Blocks until some bytes are written (possibly fewer than size) or the stream fails.
  virtual IoResult write(const uint8_t* data, std::size_t size) = 0;
  // Writes what fits without waiting: a count of 0 means nothing could go now. Streams that
  // cannot tell say 0 always, so callers fall back to write() on a thread that may block.
  virtual IoResult tryWrite(const uint8_t*, std::size_t) { return IoResult::bytes(0); }
  // A hint for the reads that follow: the peer owes at least this many bytes, so a read need not
  // return (nor the reader wake) before they came or the stream ended. 1 ends the hint. Streams
  // that cannot wait for a count ignore it.
  virtual void expectAtLeast(std::size_t) {}
  virtual void shutdown() = 0;
};

}  // namespace platform
