#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "speech/AsrTextAssembler.h"
#include "speech/AsrUtterance.h"

// The result side of every connection the dictation client opened, oldest first. Results are
// handed out one connection at a time, in order: a later connection's messages wait until every
// earlier one has had its final result or can have no more, so the end of one sentence is never
// overtaken by the start of the next. Confined to the result queue.
class AsrResultStreams {
 public:
  struct Stream {
    uint64_t id = 0;
    AsrUtterance options;
    AsrTextAssembler assembler;
    std::deque<std::string> held;  // messages waiting for their turn
    bool closed = false;           // no more messages will come
    bool final = false;            // the final result was handled
    bool reportIfUnfinished = false;
  };
  // Handles one message of the stream whose turn it is; true when it was the final one.
  using Handler = std::function<bool(Stream& stream, const std::string& message)>;
  // A stream closed without its final result, once everything it received has been handled.
  using Unfinished = std::function<void(const Stream& stream)>;

  // Messages held for one connection while an earlier one is still open.
  static constexpr std::size_t kMaxHeldMessages = 256;

  AsrResultStreams(Handler handler, Unfinished unfinished)
      : handler_(std::move(handler)), unfinished_(std::move(unfinished)) {}

  void open(uint64_t id, const AsrUtterance& options);
  void add(uint64_t id, std::string message);
  // The connection can bring no more results (it ended, or was given up). With
  // reportIfUnfinished, the unfinished handler hears of it if no final result came.
  void close(uint64_t id, bool reportIfUnfinished = false);
  std::size_t openCount() const { return streams_.size(); }

 private:
  Stream* find(uint64_t id);
  void pump();

  Handler handler_;
  Unfinished unfinished_;
  std::deque<Stream> streams_;
};
