/*
 * Hands an utterance over in two main-loop steps: a post that opens the application, then a
 * delayed post that sends the text.
 */
#include "ai/ZentikVoiceHandOver.h"

void ZentikVoiceHandOver::handOver(const std::string& utterance) {
  platform::LifetimeToken::Watch alive = alive_.watch();
  mainLoop_.post([this, alive, utterance] {
    if (alive.expired()) return;
    center_.post("ai_open_windows");
    mainLoop_.postDelayed(kPauseMs, [this, alive, utterance] {
      if (!alive.expired()) center_.post("ai_send_text", utterance);
    });
  });
}
