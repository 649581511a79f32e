#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Loop.h"

namespace platform {

// The text the user has selected in the focused application. Reading it may need the application
// to copy its selection (a Control+C), so it is asynchronous: the answer comes back on a loop.
class SelectionReader {
 public:
  enum class Outcome {
    Text,      // text holds the selection (may be empty after clean-up by the caller)
    Nothing,   // no selection could be found
    TooLong,   // the selection is too large to be taken in one piece
    Terminal,  // the focused window is a terminal: no copy key was sent to it
    Failed,    // the desktop could not be asked; problem says why
  };
  struct Result {
    Outcome outcome = Outcome::Nothing;
    std::string text;
    std::string problem;
  };
  using Done = std::function<void(Result)>;

  virtual ~SelectionReader() = default;
  // Starts a read; done runs once, on loop. copyWaitMs bounds the wait for the application's copy
  // when one is needed. The reader must outlive the call; destroying it drops the answer.
  virtual void read(Loop& loop, int64_t copyWaitMs, Done done) = 0;
};

}  // namespace platform
