// Feeds arbitrary bytes as a server's upgrade response, in chunks picked by the first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/WebSocketHandshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk size from 1 to 256; a first byte of 0x07, for example, feeds the
  // response eight bytes per call.
  std::size_t chunk = static_cast<std::size_t>(data[0]) + 1;
  ++data;
  --size;
  WebSocketHandshake handshake(*WebSocketUrl::parse("ws://127.0.0.1:9/"), {},
                               "dGhlIHNhbXBsZSBub25jZQ==");
  auto status = WebSocketHandshake::Status::incomplete;
  // Feeding stops at the first status other than incomplete, so bytes after a decided response are
  // never fed.
  for (std::size_t at = 0; at < size; at += chunk) {
    status = handshake.feed(data + at, std::min(chunk, size - at));
    if (status != WebSocketHandshake::Status::incomplete) break;
  }
  if (status == WebSocketHandshake::Status::accepted && handshake.statusCode() != 101) std::abort();
  if (handshake.remainder().size() > size) std::abort();
  return 0;
}
