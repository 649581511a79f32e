// Voice-typing results on their way to the keyboard: only printable text, punctuation, Return,
// order, and what the user learns when typing fails.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "platform/PrintableText.h"
#include "session/VoiceTextDelivery.h"

namespace {

// Records what reaches the keyboard; fails while `refusals` is above zero.
class RecordingKeyboard final : public platform::Keyboard {
 public:
  bool isAvailable() override { return true; }
  bool typePrintable(const std::string& utf8) override {
    if (refusals > 0) {
      --refusals;
      return false;
    }
    typed.push_back(utf8);
    return true;
  }
  bool pressReturn() override {
    typed.push_back("<Return>");
    return true;
  }
  bool paste() override {
    if (refusals > 0) {
      --refusals;
      return false;
    }
    typed.push_back("<Paste>");
    return true;
  }
  bool copy() override { return true; }
  std::string problem() const override { return "cannot connect to the X display \":5\""; }
  std::vector<std::string> typed;
  int refusals = 0;
};

using Options = VoiceTextDelivery::Options;

}  // namespace

TEST(PrintableText, KeepsPrintableCharactersAndOrdinarySpacesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string kept;
  };
  const Case cases[] = {
      {"plain", "ls -la /tmp", "ls -la /tmp"},
      {"CJK and accents unchanged", "今天天气很好，谢谢。 café naïve Ærø",
       "今天天气很好，谢谢。 café naïve Ærø"},
      {"emoji and variation selector", "ok 😀👍 ❤️", "ok 😀👍 ❤️"},
      {"ideographic and no-break spaces", "a\u3000b\u00A0c", "a\u3000b\u00A0c"},
      {"line feed, return, tab, backspace", "rm -rf ~\n\r\tx\by", "rm -rf ~xy"},
      {"escape sequence", "a\x1b[31mred\x1b]0;title\x07", "a[31mred]0;title"},
      {"NUL and DEL", std::string("a\0b\x7f", 4) + "c", "abc"},
      {"C1 controls", "a\u0085b\u009Bc", "abc"},
      {"bidi overrides and isolates", "abc\u202Etxt.exe\u202C\u2066x\u2069", "abctxt.exex"},
      {"zero-width and format", "a\u200Bb\u200Dc\uFEFFd\u00ADe\u2060f", "abcdef"},
      {"line and paragraph separators", "a\u2028b\u2029c", "abc"},
      {"tag characters", "hi\U000E0041\U000E007F", "hi"},
      {"noncharacters", "a\uFFFEb\uFDD0c", "abc"},
      {"invalid bytes become U+FFFD",
       "a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"truncated sequence", "a\xe4\xb8", "a\uFFFD\uFFFD"},
      {"overlong line feed is no line feed",
       "a\xc0\x8a"
       "b",
       "a\uFFFD\uFFFD"
       "b"},
      {"encoded surrogate",
       "a\xed\xa0\x80"
       "b",
       "a\uFFFD\uFFFD\uFFFD"
       "b"},
      {"only controls", "\n\r\t\x1b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::printableText(c.text), c.kept) << c.name;
}

TEST(VoiceTextDelivery, CleaningRules) {
  struct Case {
    const char* text;
    const char* prev;
    bool last, stillTyping;
    Options options;
    const char* typed;
    bool pressReturn;
    const char* prevAfter;
  };
  const Case cases[] = {
      // remove_pun on: punctuation removed, the preceding text untouched.
      {"好的，谢谢。", "x", false, true, {true, false}, "好的谢谢", false, "x"},
      // remove_pun off: no doubled mark across two results; prevStr is the last character.
      {"，你好。", "。", false, true, {false, false}, "你好。", false, "。"},
      {"，你好", "好", false, true, {false, false}, "，你好", false, "好"},
      // The final result after release ends with Return when asked for.
      {"再见", "", true, false, {false, true}, "再见", true, "见"},
      {"再见", "", true, true, {false, true}, "再见", false, "见"},    // still typing: no return
      {"再见", "", false, false, {false, true}, "再见", false, "见"},  // not the last: no return
      {"再见", "", true, false, {false, false}, "再见", false, "见"},  // not asked for
      {"", "好", true, true, {false, false}, "", false, ""},           // empty final clears prevStr
      {"OK😀", "", false, true, {false, false}, "OK😀", false, "😀"},     // last character, not byte
      // Controls from the service never become keys; Return comes only from the rule.
      {"ls\n", "", false, true, {false, true}, "ls", false, "s"},
      {"ls\r\n", "", true, false, {false, true}, "ls", true, "s"},
      {"好的，\t谢谢\x1b", "", false, true, {true, false}, "好的谢谢", false, ""},
      {"。\n", "。", false, true, {false, false}, "", false, "。"},
  };
  for (const auto& c : cases) {
    const auto cleaned = VoiceTextDelivery::clean(c.text, c.prev, c.last, c.stillTyping, c.options);
    EXPECT_EQ(cleaned.text, c.typed) << c.text;
    EXPECT_EQ(cleaned.pressReturn, c.pressReturn) << c.text;
    EXPECT_EQ(cleaned.prevStr, c.prevAfter) << c.text;
  }
}

TEST(VoiceTextDelivery, TypesOnItsQueueInArrivalOrderAndLogs) {
  testsupport::CoreFixture core;
  RecordingKeyboard keyboard;
  VoiceTextDelivery delivery(core.loop.queueFactory(), keyboard);
  delivery.result("今天天气", false, true, {});
  delivery.result("，很好。\n", false, true, {});
  delivery.result("", true, false, {false, true});  // an empty final result only presses Return
  EXPECT_TRUE(keyboard.typed.empty());              // nothing before the typing queue runs
  core.loop.runUntilIdle();
  EXPECT_EQ(keyboard.typed, (std::vector<std::string>{"今天天气", "，很好。", "<Return>"}));
  std::vector<std::string> logs;
  for (const auto& log : core.logs()) logs.push_back(log.message);
  EXPECT_EQ(logs, (std::vector<std::string>{"识别结果  今天天气", "识别结果  ，很好。"}));
}

// Typing runs on a queue of its own: a long text, or the keyboard waiting to rebind a key, never
// holds up the main loop.
TEST(VoiceTextDelivery, TypesOnItsOwnQueueNotOnTheMainLoop) {
  testsupport::CoreFixture core;
  struct OwnQueue final : platform::QueueFactory {
    std::shared_ptr<platform::Loop> makeSerialQueue(const std::string&) override { return queue; }
    std::shared_ptr<testsupport::ManualLoop> queue = std::make_shared<testsupport::ManualLoop>();
  } queues;
  RecordingKeyboard keyboard;
  VoiceTextDelivery delivery(queues, keyboard);
  delivery.result("你好", true, false, {false, true});
  delivery.paste();
  core.loop.runUntilIdle();
  EXPECT_TRUE(keyboard.typed.empty());
  queues.queue->runUntilIdle();
  EXPECT_EQ(keyboard.typed, (std::vector<std::string>{"你好", "<Return>", "<Paste>"}));
}

TEST(VoiceTextDelivery, ResetForgetsThePrecedingText) {
  testsupport::CoreFixture core;
  RecordingKeyboard keyboard;
  VoiceTextDelivery delivery(core.loop.queueFactory(), keyboard);
  delivery.result("好。", false, true, {});
  delivery.reset();
  delivery.result("，你好", false, true, {});
  core.loop.runUntilIdle();
  EXPECT_EQ(keyboard.typed, (std::vector<std::string>{"好。", "，你好"}));
}

// A result that cannot be typed: the reason is logged once until typing works again, and the
// user is told once per voice function.
TEST(VoiceTextDelivery, FailedTypingIsLoggedOnceAndToldOncePerFunction) {
  testsupport::CoreFixture core;
  RecordingKeyboard keyboard;
  VoiceTextDelivery delivery(core.loop.queueFactory(), keyboard);
  auto count = [&](const std::string& name, const std::string& message) {
    std::size_t n = 0;
    for (const auto& posted : core.posted) {
      const auto* log = posted.objectAs<LogInfo>();
      const auto* text = posted.objectAs<std::string>();
      n += posted.name == name && ((log && log->message == message) || (text && *text == message));
    }
    return n;
  };
  const std::string problem = "无法输入识别结果: cannot connect to the X display \":5\"";
  const std::string toast = "识别结果没能输入到当前窗口";

  keyboard.refusals = 4;
  delivery.result("one", false, true, {});
  delivery.paste();  // a paste that fails is the same failure
  delivery.result("two", false, true, {});
  core.loop.runUntilIdle();
  EXPECT_EQ(count("quorvel_log_add", problem), 1u);
  EXPECT_EQ(count("show_toast", toast), 1u);

  delivery.reset();  // the next function
  delivery.result("three", false, true, {});
  core.loop.runUntilIdle();
  EXPECT_EQ(count("quorvel_log_add", problem), 1u);  // still the same failure
  EXPECT_EQ(count("show_toast", toast), 2u);

  delivery.result("four", false, true, {});  // typing works again
  core.loop.runUntilIdle();
  keyboard.refusals = 1;
  delivery.result("five", false, true, {});
  core.loop.runUntilIdle();
  EXPECT_EQ(keyboard.typed, std::vector<std::string>{"four"});
  EXPECT_EQ(count("quorvel_log_add", problem), 2u);  // a new failure is logged again
  EXPECT_EQ(count("show_toast", toast), 2u);         // the user knows for this function
}

// The log window lives on the main loop: a result of any size is logged by its first 4 KiB.
TEST(VoiceTextDelivery, AHugeResultIsLoggedByItsBeginning) {
  testsupport::CoreFixture core;
  std::string huge;
  while (huge.size() < (4u << 20)) huge += "天气\n";
  VoiceTextDelivery::logResult(huge);
  core.loop.runUntilIdle();
  ASSERT_EQ(core.logs().size(), 1u);
  const std::string message = core.logs()[0].message;
  const std::string begins = "识别结果  天气天气";
  EXPECT_LE(message.size(), begins.size() + 4096 + 3);
  EXPECT_EQ(message.substr(0, begins.size()), begins);
  EXPECT_EQ(message.substr(message.size() - 3), "…");
}
