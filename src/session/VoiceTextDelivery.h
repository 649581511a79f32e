#pragma once

#include <mutex>
#include <string>

#include "platform/Keyboard.h"
#include "platform/Loop.h"

// Delivers the settled results of voice typing into the focused application: the punctuation
// rule, the carriage return after the last result once the key is released, and typing on the
// main loop in the order the results arrived.
class VoiceTextDelivery {
 public:
  struct Options {
    bool usePunctunation = false;  // strip punctuation ("remove_pun")
    bool useLineFeed = false;      // a carriage return after the final result ("simulate_return")
  };

  VoiceTextDelivery(platform::Loop& mainLoop, platform::Keyboard& keyboard)
      : mainLoop_(mainLoop), keyboard_(keyboard) {}

  // A settled result of voice typing, from the dictation client's result queue. stillTyping:
  // the voice-typing function still runs (it has not been stopped yet).
  void result(const std::string& text, bool last, bool stillTyping, const Options& options);
  // Forgets the preceding text (start and stop of a function).
  void reset();

  // The text result() would type, and the preceding text it leaves for the next result.
  struct Cleaned {
    std::string text;
    std::string prevStr;
  };
  static Cleaned clean(const std::string& text, const std::string& prevStr, bool last,
                       bool stillTyping, const Options& options);

 private:
  platform::Loop& mainLoop_;
  platform::Keyboard& keyboard_;
  std::mutex mutex_;
  std::string prevStr_;
};
