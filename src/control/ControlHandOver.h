#pragma once

#include <string>

#include "control/QvAIUIUtils.h"
#include "session/VoiceHandOver.h"

// Voice control's end of the voice session: each utterance goes to a new semantic client on the
// control queue. Called on the dictation result queue; posts and returns, never waits.
class ControlHandOver final : public VoiceHandOver {
 public:
  explicit ControlHandOver(QvAIUIUtils::Services services) : services_(std::move(services)) {}
  void handOver(const std::string& utterance) override;

 private:
  QvAIUIUtils::Services services_;
};
