#pragma once

#include <string>

#include "core/NotificationCenter.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "session/VoiceHandOver.h"

// Voice to the AI application: each utterance opens (or launches) the application, and one
// second later goes to it as user text. The pause is a delayed post, never a wait.
class ZentikVoiceHandOver final : public VoiceHandOver {
 public:
  static constexpr int64_t kPauseMs = 1000;

  ZentikVoiceHandOver(platform::Loop& mainLoop, core::NotificationCenter& center)
      : mainLoop_(mainLoop), center_(center) {}
  ~ZentikVoiceHandOver() override { alive_.end(); }

  // Any thread (the dictation result queue).
  void handOver(const std::string& utterance) override;

 private:
  platform::Loop& mainLoop_;
  core::NotificationCenter& center_;
  platform::LifetimeToken alive_;
};
