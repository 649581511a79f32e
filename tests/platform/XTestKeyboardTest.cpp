// Typing into a real X client on a private Xvfb: every character arrives, in order, whatever the
// layout and with Shift held.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XTargetProcess.h"
#include "XvfbServer.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/std/StdLoop.h"

using platform::XTestKeyboard;

TEST(XTestKeyboardText, CodePointsAndKeysyms) {
  EXPECT_EQ(XTestKeyboard::codePoints("a中😀"), (std::u32string{U'a', U'中', U'😀'}));
  EXPECT_EQ(XTestKeyboard::codePoints("a\xff"
                                      "b\xe4\xb8"),
            (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(XTestKeyboard::keysymFor(U'a'), 0x61u);
  EXPECT_EQ(XTestKeyboard::keysymFor(U'é'), 0xE9u);
  EXPECT_EQ(XTestKeyboard::keysymFor(U'中'), 0x01004E2Du);
  EXPECT_EQ(XTestKeyboard::keysymFor(U'😀'), 0x0101F600u);  // one key event, not two halves
  // Controls have no keysym: Return is pressed only by pressReturn.
  for (const char32_t control :
       {U'\n', U'\r', U'\t', U'\b', char32_t{0x1B}, char32_t{0x01}, char32_t{0x7F}, char32_t{0x85},
        char32_t{0x202E}, char32_t{0xD800}}) {
    EXPECT_EQ(XTestKeyboard::keysymFor(control), 0u) << static_cast<uint32_t>(control);
  }
}

namespace {

using testsupport::readFile;

using Target = testsupport::XTargetProcess;

// Waits (bounded) until the file holds at least the expected number of bytes.
std::string waitForText(const std::string& path, std::size_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text = readFile(path);
  while (text.size() < bytes && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = readFile(path);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing extra may follow
  return readFile(path);
}

bool setLayout(const std::string& display, const std::string& layout) {
  const std::string command =
      "setxkbmap -display " + display + " -layout " + layout + " 2>/dev/null";
  return testsupport::runCommand(command).ok();
}

const char* const kTexts[] = {
    "bookkeeper aa Mississippi zz yy",
    "今天天气很好，谢谢。",
    "emoji 😀👍 and é ß ü",
    "Line one",
    "\n",  // Return, through pressReturn
    "Line two end",
    "QWERTY qwerty 1234567890 !@#$%^&*()_+-=[]{};':\",./<>?`~|\\",
};

struct LayoutCase {
  const char* layout;
  bool shiftHeld;
  int group = 0;  // the active group of a two-layout keymap
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.layout << (c.shiftHeld ? " shift held" : "") << " group " << c.group;
}

class XTestKeyboardTyping : public testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(XTestKeyboardTyping, EveryCharacterArrivesInOrder) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  if (std::string(GetParam().layout) != "us") {
    ASSERT_TRUE(setLayout(x.display(), GetParam().layout)) << "setxkbmap failed";
  }
  testsupport::TempDir dir;
  const std::string out = dir.file("typed.txt");
  Target target(TESSALY_XTARGET, x.display(), out);
  ASSERT_TRUE(target.ready()) << "the target window did not get the focus";

  Display* user = XOpenDisplay(x.display().c_str());
  ASSERT_NE(user, nullptr);
  if (GetParam().group) {
    XkbLockGroup(user, XkbUseCoreKbd, static_cast<unsigned>(GetParam().group));
    XSync(user, False);
  }
  const KeyCode shift = XKeysymToKeycode(user, XK_Shift_L);
  if (GetParam().shiftHeld) {
    XTestFakeKeyEvent(user, shift, True, CurrentTime);
    XSync(user, False);
  }

  XTestKeyboard keyboard(x.display());
  ASSERT_TRUE(keyboard.isAvailable());
  std::string expected;
  for (const char* text : kTexts) {
    ASSERT_TRUE(std::string(text) == "\n" ? keyboard.pressReturn() : keyboard.typeText(text));
    expected += text;
  }
  // Full speed: a long text with doubled letters typed in one go.
  std::string burst;
  for (int i = 0; i < 40; ++i) burst += "aabbcc 键盘键盘 " + std::to_string(i) + " ";
  ASSERT_TRUE(keyboard.typeText(burst));
  expected += burst;

  EXPECT_EQ(waitForText(out, expected.size()), expected);
  if (GetParam().shiftHeld) XTestFakeKeyEvent(user, shift, False, CurrentTime);
  XCloseDisplay(user);
}

INSTANTIATE_TEST_SUITE_P(Layouts, XTestKeyboardTyping,
                         testing::Values(LayoutCase{"us", false}, LayoutCase{"de", false},
                                         LayoutCase{"ru", false}, LayoutCase{"us", true},
                                         LayoutCase{"fr", true}, LayoutCase{"us,ru", false, 1}),
                         [](const auto& param) {
                           std::string name = param.param.layout;
                           for (char& c : name) c = c == ',' ? '_' : c;
                           return name + (param.param.shiftHeld ? "_shift_held" : "") +
                                  (param.param.group ? "_group2" : "");
                         });

// Characters the layout has (with or without Shift) are typed on their own keys: the keymap
// stays as it is. Caps Lock does not turn what is typed into capitals, and stays locked.
TEST(XTestKeyboard, LayoutCharactersLeaveTheKeymapAlone) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir dir;
  const std::string out = dir.file("typed.txt");
  Target target(TESSALY_XTARGET, x.display(), out);
  ASSERT_TRUE(target.ready());
  Display* user = XOpenDisplay(x.display().c_str());
  ASSERT_NE(user, nullptr);
  auto keycodesWith = [&](KeySym keysym) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(user, &min, &max);
    KeySym* map = XGetKeyboardMapping(user, static_cast<KeyCode>(min), max - min + 1, &per);
    int count = 0;
    for (int k = 0; k < max - min + 1; ++k) {
      bool has = false;
      for (int i = 0; i < per; ++i) has = has || map[k * per + i] == keysym;
      count += has ? 1 : 0;
    }
    XFree(map);
    return count;
  };
  const int before = keycodesWith(XK_h);
  XTestKeyboard keyboard(x.display());
  const std::string plain = "hello World 123 !?";
  ASSERT_TRUE(keyboard.typeText(plain));
  EXPECT_EQ(keycodesWith(XK_h), before);
  EXPECT_EQ(keycodesWith(XK_W), before);

  XkbLockModifiers(user, XkbUseCoreKbd, LockMask, LockMask);
  XSync(user, False);
  ASSERT_TRUE(keyboard.typeText("Hello 中文"));
  const std::string expected = plain + "Hello 中文";
  EXPECT_EQ(waitForText(out, expected.size()), expected);
  XkbStateRec state{};
  XkbGetState(user, XkbUseCoreKbd, &state);
  EXPECT_TRUE(state.locked_mods & LockMask);
  XkbLockModifiers(user, XkbUseCoreKbd, LockMask, 0);
  XCloseDisplay(user);
}

TEST(XTestKeyboard, BindingsAreRemovedOnceTypingIsQuiet) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  Display* user = XOpenDisplay(x.display().c_str());
  ASSERT_NE(user, nullptr);
  auto boundKeycodes = [&] {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(user, &min, &max);
    KeySym* map = XGetKeyboardMapping(user, static_cast<KeyCode>(min), max - min + 1, &per);
    int count = 0;
    for (int i = 0; i < (max - min + 1) * per; ++i) count += map[i] == 0x01004E2D ? 1 : 0;
    XFree(map);
    return count;
  };
  {
    XTestKeyboard keyboard(x.display());
    ASSERT_TRUE(keyboard.typeText("中"));
    EXPECT_GT(boundKeycodes(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (boundKeycodes() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(boundKeycodes(), 0);
    ASSERT_TRUE(keyboard.typeText("中"));  // and bound again when needed
    EXPECT_GT(boundKeycodes(), 0);
  }
  EXPECT_EQ(boundKeycodes(), 0);  // dropping the keyboard restores the keymap too
  XCloseDisplay(user);
}

TEST(XTestKeyboard, WithoutADisplayItSaysSo) {
  XTestKeyboard keyboard(":999");
  EXPECT_FALSE(keyboard.isAvailable());
  EXPECT_FALSE(keyboard.typeText("x"));
  EXPECT_FALSE(keyboard.pressReturn());
  EXPECT_FALSE(keyboard.paste());
  EXPECT_EQ(keyboard.problem(), "cannot connect to the X display \":999\"");
}

// Text from a service with controls in it: none of them becomes a key, whatever the layout has
// on its keys (Return, Tab, BackSpace, Escape) and whether the character would be bound to a
// spare keycode (a bidi override, a zero-width space).
TEST(XTestKeyboard, TypesOnlyPrintableCharactersAndReturnOnlyWhenAsked) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir dir;
  const std::string out = dir.file("typed.txt");
  Target target(TESSALY_XTARGET, x.display(), out);
  ASSERT_TRUE(target.ready());
  XTestKeyboard keyboard(x.display());
  ASSERT_TRUE(keyboard.typeText("echo\tx\n\r\x1b[2Jrm\b\x7f\u202Etxt\u200B\u2066ok"));
  ASSERT_TRUE(keyboard.pressReturn());
  ASSERT_TRUE(keyboard.typeText("中\n"));
  const std::string expected = "echox[2Jrmtxtok\n中";
  EXPECT_EQ(waitForText(out, expected.size()), expected);
}

// An X server busy with other clients may refuse a connection: typing connects again later
// instead of typing nothing for the rest of the program's life.
TEST(XTestKeyboard, TypingRecoversAfterTheConnectionWasRefused) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir dir;
  const std::string out = dir.file("typed.txt");
  Target target(TESSALY_XTARGET, x.display(), out);
  ASSERT_TRUE(target.ready());
  int opens = 0;
  XTestKeyboard keyboard(x.display(), [&](const char* name) -> Display* {
    return ++opens <= 2 ? nullptr : XOpenDisplay(name);  // refused at start and once more
  });
  EXPECT_EQ(opens, 1);
  EXPECT_FALSE(keyboard.typeText("lost"));
  EXPECT_EQ(keyboard.problem(), "cannot connect to the X display \"" + x.display() + "\"");
  EXPECT_EQ(opens, 2);
  ASSERT_TRUE(keyboard.typeText("typed"));
  EXPECT_EQ(keyboard.problem(), "");
  ASSERT_TRUE(keyboard.typeText(" again"));
  EXPECT_EQ(opens, 3);  // the connection is kept once open
  EXPECT_EQ(waitForText(out, 11), "typed again");
}

namespace {

struct SlowTarget {
  const char* name;
  std::vector<std::string> options;
};

// Dictation-like Chinese with ASCII in it: far more distinct characters than there are spare
// keycodes, so keycodes are rebound while the target is still behind.
std::string longMixedChinese() {
  return "今天我们在会议上讨论了新产品的发布计划，大家都认为应该提前准备市场推广材料。"
         "Project Alpha v2.1 will ship next week. "
         "另外，技术团队需要解决用户反馈的几个问题，比如登录速度慢、界面显示错误和数据同步失败。"
         "预计下个月完成所有测试工作，然后正式上线；请各部门负责人及时汇报进度。"
         "OK, thanks everyone! 谢谢大家的支持与配合，祝工作顺利！";
}

}  // namespace

// A client reads a key's keycode in the keymap it holds when it handles the event. A target a
// second behind, or one that spends time on every key, still receives exactly what was typed.
TEST(XTestKeyboard, SlowTargetsReceiveExactlyWhatWasTyped) {
  const SlowTarget cases[] = {
      {"handles every event a second late", {"--lag", "1000"}},
      {"spends 2 ms on every key press", {"--work", "2"}},
  };
  for (const SlowTarget& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::XvfbServer x;
    ASSERT_TRUE(x.running());
    testsupport::TempDir dir;
    const std::string out = dir.file("typed.txt");
    Target target(TESSALY_XTARGET, x.display(), out, c.options);
    ASSERT_TRUE(target.ready());
    XTestKeyboard keyboard(x.display());
    const std::string text = longMixedChinese();
    ASSERT_TRUE(keyboard.typeText(text));
    EXPECT_EQ(waitForText(out, text.size()), text);
  }
}

// Typing goes on a queue of its own: while a long Chinese text waits for keycodes to be rebound,
// the main loop's timer keeps firing and may ask the keyboard what went wrong without waiting.
TEST(XTestKeyboard, MainLoopKeepsServingWhileALongTextIsTyped) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir dir;
  const std::string out = dir.file("typed.txt");
  Target target(TESSALY_XTARGET, x.display(), out);
  ASSERT_TRUE(target.ready());
  XTestKeyboard keyboard(x.display());
  const std::string text = longMixedChinese();
  platform::StdLoop mainLoop;
  platform::StdQueueFactory queues;
  std::shared_ptr<platform::Loop> typing = queues.makeSerialQueue("typing");
  std::atomic<bool> typed = false;
  std::vector<std::chrono::steady_clock::time_point> ticks;
  platform::TimerHandle timer = mainLoop.repeat(50, [&] {
    ticks.push_back(std::chrono::steady_clock::now());
    EXPECT_EQ(keyboard.problem(), "");
    if (typed) mainLoop.quit();
  });
  typing->post([&] {
    EXPECT_TRUE(keyboard.typeText(text));
    typed = true;
  });
  mainLoop.run();
  timer.cancel();
  typing.reset();
  ASSERT_GE(ticks.size(), 2u);
  std::chrono::steady_clock::duration longestGap{};
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
  }
  // A keycode waits 1.2 s to be rebound and the text needs many rebinds: a loop held up by
  // that wait would miss its 50 ms ticks for over a second.
  EXPECT_LT(longestGap, std::chrono::milliseconds(1000));
  EXPECT_EQ(waitForText(out, text.size()), text);
}
