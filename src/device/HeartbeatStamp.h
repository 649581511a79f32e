#pragma once

#include <atomic>
#include <cstdint>

// Heartbeat answers of a connected device, noted on the thread that reads the device: while the
// connection stands, an answer only moves the time the device was last heard, so a steady
// heartbeat wakes nothing else. The first answer, and any after silence, still go to the main
// loop, which owns the connection state.
struct HeartbeatStamp {
  std::atomic<bool> steady{false};  // connected: answers need not reach the main loop
  std::atomic<int64_t> heardMs{0};  // the last answer noted off the main loop
};
