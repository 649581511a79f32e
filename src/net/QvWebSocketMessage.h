#pragma once

#include <cstdint>
#include <vector>

// One incoming message while its frames arrive.
struct QvWebSocketMessage {
  bool isFin = false;     // the last frame has been seen
  uint8_t code = 0;       // opcode of the first frame
  int64_t bytesLeft = 0;  // payload bytes of the current frame still to come
  int64_t frameCount = 0;
  std::vector<uint8_t> buffer;
};
