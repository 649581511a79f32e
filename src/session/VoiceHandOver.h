#pragma once

#include <string>

// Takes the utterances of a voice function that does not type what was said (voice to the AI
// application, voice control). Called on the dictation client's result queue: an implementation
// hops to its own thread and never waits there for the main loop.
class VoiceHandOver {
 public:
  virtual ~VoiceHandOver() = default;
  virtual void handOver(const std::string& utterance) = 0;
};
