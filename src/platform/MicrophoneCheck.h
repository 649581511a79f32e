#pragma once

#include <functional>
#include <string>

namespace platform {

// Asks the audio system whether its default input can record now: present and not muted.
class MicrophoneCheck {
 public:
  // Empty when the microphone can record; otherwise a sentence for the user saying why not.
  using Done = std::function<void(const std::string& problem)>;

  virtual ~MicrophoneCheck() = default;
  // Never blocks the caller; done runs once, on a thread of the implementation's own.
  virtual void check(Done done) = 0;
};

}  // namespace platform
