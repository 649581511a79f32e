/*
 * Holds each connection's result messages in a stream of its own and hands them to the handler in
 * the order the streams were opened. add and close update a stream and then run pump, which drains
 * only the front stream. pump removes that stream once it has its final result, or once it is
 * closed with nothing held.
 */
#include "speech/AsrResultStreams.h"

#include "core/QvUtils.h"

void AsrResultStreams::open(uint64_t id, const AsrUtterance& options) {
  Stream stream;
  stream.id = id;
  stream.options = options;
  streams_.push_back(std::move(stream));
}

void AsrResultStreams::add(uint64_t id, std::string message) {
  Stream* stream = find(id);
  if (!stream || stream->closed || stream->final) return;  // settled: nothing more counts
  // The cap counts per stream and drops the newest message, so messages already held are still
  // delivered in order.
  if (stream->held.size() >= kMaxHeldMessages) {
    QvUtils::M_LOG("dictation results held too long; one dropped");
    return;
  }
  stream->held.push_back(std::move(message));
  pump();
}

void AsrResultStreams::close(uint64_t id, bool reportIfUnfinished) {
  if (Stream* stream = find(id)) {
    stream->closed = true;
    stream->reportIfUnfinished = reportIfUnfinished;
    pump();
  }
}

AsrResultStreams::Stream* AsrResultStreams::find(uint64_t id) {
  for (auto& stream : streams_) {
    if (stream.id == id) return &stream;
  }
  return nullptr;
}

void AsrResultStreams::pump() {
  while (!streams_.empty()) {
    Stream& front = streams_.front();
    // What arrived before a close is still delivered.
    while (!front.held.empty() && !front.final) {
      const std::string message = std::move(front.held.front());
      front.held.pop_front();
      if (handler_(front, message)) front.final = true;
    }
    // An open front stream without its final result blocks every later stream, even one already
    // holding messages.
    if (!front.closed && !front.final) return;
    if (!front.final && front.reportIfUnfinished && unfinished_) unfinished_(front);
    streams_.pop_front();
  }
}
