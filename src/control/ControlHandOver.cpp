/*
 * Posts each non-empty utterance to the control queue, where sendToAiui starts a semantic request
 * for it.
 */
#include "control/ControlHandOver.h"

void ControlHandOver::handOver(const std::string& utterance) {
  if (utterance.empty()) return;
  services_.scenes.queue.post(
      [services = services_, utterance] { QvAIUIUtils::sendToAiui(services, utterance); });
}
