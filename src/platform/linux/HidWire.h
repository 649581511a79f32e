#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/HidBackend.h"

namespace platform {

// The messages between the program and the device simulator over a local socket. Each message is
// a 32-bit little-endian length of what follows, a kind byte, the 64-bit handle, then its fields.
struct HidWireMessage {
  enum Kind : uint8_t {
    attach = 'A',     // simulator -> program: description
    remove = 'R',     // simulator -> program
    open = 'O',       // program -> simulator
    openReply = 'o',  // simulator -> program: ok
    input = 'I',      // simulator -> program: reportId, data
    output = 'W',     // program -> simulator: data
    close = 'C',      // program -> simulator
  };
  Kind kind = attach;
  HidDeviceDescription description;  // handle lives here for every kind
  bool ok = false;
  uint8_t reportId = 0;
  std::vector<uint8_t> data;

  std::vector<uint8_t> encode() const;
};

// Splits a byte stream into messages. A malformed or oversized message is an error: the stream
// cannot be trusted after it.
class HidWireDecoder {
 public:
  static constexpr std::size_t kMaxMessage = 4096;

  void feed(const uint8_t* bytes, std::size_t length);
  // The next whole message; none when more bytes are needed or after an error.
  std::optional<HidWireMessage> next();
  const std::string& error() const { return error_; }

 private:
  std::vector<uint8_t> buffer_;
  std::size_t consumed_ = 0;
  std::string error_;
};

}  // namespace platform
