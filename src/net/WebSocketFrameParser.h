#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/QvWebSocketMessage.h"

// Turns the bytes a server sends into messages and control events. Pure: fed chunks of any size,
// it keeps an incomplete header (or control frame) until the next chunk. After a close frame or a
// protocol fault it ignores all further input.
class WebSocketFrameParser {
 public:
  static constexpr std::size_t kDefaultMaxMessageSize = 16 * 1024 * 1024;

  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void onText(std::string text) = 0;
    virtual void onBinary(std::vector<uint8_t> data) = 0;
    virtual void onPing(std::vector<uint8_t> payload) = 0;
    // The server's close frame; code is the one to answer with and report.
    virtual void onClose(uint16_t code) = 0;
    // A fault of the server: answer with a close frame carrying code. When report is false the
    // delegate only learns of it when the connection ends.
    virtual void onFailure(uint16_t code, const std::string& description, bool report) = 0;
  };

  explicit WebSocketFrameParser(Sink& sink, std::size_t maxMessageSize = kDefaultMaxMessageSize);

  void feed(const uint8_t* data, std::size_t size);
  bool isStopped() const { return stopped_; }
  // Payload bytes of the frame in progress still to come (0 between frames).
  std::size_t payloadLeft() const {
    return readStack_.empty() || readStack_.back().bytesLeft <= 0
               ? 0
               : static_cast<std::size_t>(readStack_.back().bytesLeft);
  }
  // The data message being assembled (at most one).
  const std::vector<QvWebSocketMessage>& readStack() const { return readStack_; }

 private:
  struct Header {
    bool fin = false;
    uint8_t opcode = 0;
    std::size_t size = 0;  // header bytes, mask key included
    uint64_t length = 0;
  };

  // Parses one frame (or a piece of the current frame's payload) at the start of the run;
  // returns the bytes consumed, 0 when the run holds too little.
  std::size_t parseStep(const uint8_t* run, std::size_t size);
  std::size_t continuePayload(const uint8_t* run, std::size_t size);
  bool checkFirstBytes(const uint8_t* run);
  static bool readHeader(const uint8_t* run, std::size_t size, Header& header);
  std::size_t handleControl(const Header& header, const uint8_t* payload);
  std::size_t handleData(const Header& header, const uint8_t* payload, std::size_t available);
  QvWebSocketMessage* startOrContinue(const Header& header);
  void complete();
  void fail(uint16_t code, const std::string& description, bool report = true);
  static uint16_t closeCode(const uint8_t* payload, std::size_t size);

  Sink& sink_;
  std::size_t maxMessageSize_;
  std::vector<QvWebSocketMessage> readStack_;
  std::vector<uint8_t> fragBuffer_;
  bool stopped_ = false;
};
