// The simulator socket's message stream, fed in two pieces: any bytes.
#include <cstddef>
#include <cstdint>

#include "platform/linux/HidWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform::HidWireDecoder decoder;
  const std::size_t half = size / 2;
  decoder.feed(data, half);
  std::size_t messages = 0;
  while (decoder.next()) ++messages;
  decoder.feed(data + half, size - half);
  while (auto message = decoder.next()) messages += message->data.size();
  return static_cast<int>(messages & 0);
}
