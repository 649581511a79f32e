#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Keyboard.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

// Delivers the settled results of voice typing into the focused application: only printable
// text, the punctuation rule, Return after the last result once the key is released, and typing
// in the order the results arrived. When typing fails, the reason is logged once (until typing
// works again) and the user is told once per voice function.
//
// What runs where: result() on the dictation client's result queue; typing on a serial typing
// queue of its own, so a long text (or the keyboard waiting to rebind a key) never holds up the
// main loop.
class VoiceTextDelivery {
 public:
  struct Options {
    bool usePunctunation = false;  // strip punctuation ("remove_pun")
    bool useLineFeed = false;      // Return after the final result ("simulate_return")
  };

  VoiceTextDelivery(platform::QueueFactory& queues, platform::Keyboard& keyboard);
  // Waits for the text being typed, drops the rest.
  ~VoiceTextDelivery();
  VoiceTextDelivery(const VoiceTextDelivery&) = delete;
  VoiceTextDelivery& operator=(const VoiceTextDelivery&) = delete;

  // A settled result of voice typing, from the dictation client's result queue. stillTyping:
  // the voice-typing function still runs (it has not been stopped yet).
  void result(const std::string& text, bool last, bool stillTyping, const Options& options);
  // A piece of voice translation (or the spoken text when both languages are the same): joined
  // to the text before it, logged as a translation result and typed. Result queue or main loop.
  void translated(const std::string& text);
  // Control+V into the focused window, after the results queued before it; a failure is told
  // like a failed result.
  void paste();
  // Forgets the preceding text (start and stop of a function).
  void reset();
  // Logs a recognised text: its printable characters, the first 4 KiB of them.
  static void logResult(const std::string& text, const char* prefix = "识别结果  ");

  // What result() types, whether it presses Return after it, and the preceding text it leaves
  // for the next result.
  struct Cleaned {
    std::string text;
    bool pressReturn = false;
    std::string prevStr;
  };
  static Cleaned clean(const std::string& text, const std::string& prevStr, bool last,
                       bool stillTyping, const Options& options);

 private:
  void type(const std::string& text, bool pressReturn);
  void typed(bool ok);

  platform::Keyboard& keyboard_;
  std::shared_ptr<platform::Loop> typingQueue_;
  platform::LifetimeToken alive_;
  std::mutex mutex_;
  std::string prevStr_;
  bool failing_ = false;      // typing failed and that was logged
  bool toldTheUser_ = false;  // during this function
};
