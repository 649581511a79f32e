// Voice-typing results on their way to the keyboard: punctuation, carriage return, order.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "session/VoiceTextDelivery.h"

namespace {

class RecordingKeyboard final : public platform::Keyboard {
 public:
  bool isAvailable() override { return true; }
  bool typeText(const std::string& utf8) override {
    typed.push_back(utf8);
    return true;
  }
  bool paste() override { return true; }
  bool copy() override { return true; }
  std::vector<std::string> typed;
};

using Options = VoiceTextDelivery::Options;

}  // namespace

TEST(VoiceTextDelivery, CleaningRules) {
  struct Case {
    const char* text;
    const char* prev;
    bool last, stillTyping;
    Options options;
    const char* typed;
    const char* prevAfter;
  };
  const Case cases[] = {
      // remove_pun on: punctuation removed, the preceding text untouched.
      {"好的，谢谢。", "x", false, true, {true, false}, "好的谢谢", "x"},
      // remove_pun off: no doubled mark across two results; prevStr is the raw last character.
      {"，你好。", "。", false, true, {false, false}, "你好。", "。"},
      {"，你好", "好", false, true, {false, false}, "，你好", "好"},
      // The final result after release ends with a carriage return when asked for.
      {"再见", "", true, false, {false, true}, "再见\r", "见"},
      {"再见", "", true, true, {false, true}, "再见", "见"},    // still typing: no return
      {"再见", "", false, false, {false, true}, "再见", "见"},  // not the last: no return
      {"再见", "", true, false, {false, false}, "再见", "见"},  // not asked for
      {"", "好", true, true, {false, false}, "", ""},           // empty final clears prevStr
      {"OK😀", "", false, true, {false, false}, "OK😀", "😀"},     // last character, not byte
  };
  for (const auto& c : cases) {
    const auto cleaned = VoiceTextDelivery::clean(c.text, c.prev, c.last, c.stillTyping, c.options);
    EXPECT_EQ(cleaned.text, c.typed) << c.text;
    EXPECT_EQ(cleaned.prevStr, c.prevAfter) << c.text;
  }
}

TEST(VoiceTextDelivery, TypesOnTheMainLoopInArrivalOrderAndLogs) {
  testsupport::CoreFixture core;
  RecordingKeyboard keyboard;
  VoiceTextDelivery delivery(core.loop, keyboard);
  delivery.result("今天天气", false, true, {});
  delivery.result("，很好。", false, true, {});
  delivery.result("", true, false, {false, true});  // an empty final result types nothing
  EXPECT_TRUE(keyboard.typed.empty());              // nothing before the main loop runs
  core.loop.runUntilIdle();
  EXPECT_EQ(keyboard.typed, (std::vector<std::string>{"今天天气", "，很好。", "\r"}));
  std::vector<std::string> logs;
  for (const auto& log : core.logs()) logs.push_back(log.message);
  EXPECT_EQ(logs, (std::vector<std::string>{"识别结果  今天天气", "识别结果  ，很好。"}));
}

TEST(VoiceTextDelivery, ResetForgetsThePrecedingText) {
  testsupport::CoreFixture core;
  RecordingKeyboard keyboard;
  VoiceTextDelivery delivery(core.loop, keyboard);
  delivery.result("好。", false, true, {});
  delivery.reset();
  delivery.result("，你好", false, true, {});
  core.loop.runUntilIdle();
  EXPECT_EQ(keyboard.typed, (std::vector<std::string>{"好。", "，你好"}));
}
