#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Loop.h"
#include "platform/MicrophoneCheck.h"

namespace platform {

// The microphone check on PulseAudio (PipeWire serves it too): the server's default source must
// exist and not be muted. Each check runs on a background serial queue with a bounded wait, so a
// server that does not answer never holds anything up.
class PulseSourceProbe final : public MicrophoneCheck {
 public:
  static constexpr int64_t kTimeoutMs = 3000;

  explicit PulseSourceProbe(QueueFactory& queues);
  ~PulseSourceProbe() override;

  void check(Done done) override;
  // The check itself, blocking for at most the time-out.
  static std::string probe();

 private:
  std::shared_ptr<Loop> queue_;
};

}  // namespace platform
