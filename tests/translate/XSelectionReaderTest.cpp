// The selected text on a private X server, with tessaly-xtarget as the focused application: the
// PRIMARY selection is read without a copy key; without one the application is asked to copy and
// the user's clipboard is put back as it was; a terminal gets no copy key.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <optional>
#include <thread>

#include "ManualLoop.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XTargetProcess.h"
#include "XvfbServer.h"
#include "platform/linux/XSelectionReader.h"
#include "platform/linux/XTestKeyboard.h"

namespace {

using testsupport::readFile;

using Outcome = platform::SelectionReader::Outcome;

// The real keyboard, counting the copy requests.
class CountingKeyboard final : public platform::Keyboard {
 public:
  explicit CountingKeyboard(const std::string& display) : keyboard_(display) {}
  bool isAvailable() override { return keyboard_.isAvailable(); }
  bool pressReturn() override { return keyboard_.pressReturn(); }
  bool paste() override { return keyboard_.paste(); }
  bool copy() override {
    ++copies;
    return keyboard_.copy();
  }
  std::atomic<int> copies{0};

 protected:
  bool typePrintable(const std::string& utf8) override { return keyboard_.typeText(utf8); }

 private:
  platform::XTestKeyboard keyboard_;
};

// Another client of the desktop reading the clipboard, as the user's next paste would.
std::optional<std::string> clipboardOf(const std::string& display, const char* target) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return std::nullopt;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(d, "TESSALY_TEST", False);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, target, False), property,
                    w, CurrentTime);
  XFlush(d);
  XEvent event;
  std::optional<std::string> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!XCheckTypedWindowEvent(d, w, SelectionNotify, &event)) {
    if (std::chrono::steady_clock::now() > deadline) {
      XCloseDisplay(d);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (event.xselection.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &items,
                       &left, &data);
    if (format == 8) out = std::string(reinterpret_cast<char*>(data), items);
    if (format == 32) {  // atoms: their names, one a line
      out.emplace();
      for (unsigned long i = 0; i < items; ++i) {
        char* name = XGetAtomName(d, static_cast<Atom>(reinterpret_cast<long*>(data)[i]));
        *out += std::string(name ? name : "?") + "\n";
        if (name) XFree(name);
      }
    }
    if (data) XFree(data);
  }
  XCloseDisplay(d);
  return out;
}

class XSelectionReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.running()) << "Xvfb did not start"; }

  std::unique_ptr<testsupport::XTargetProcess> target(std::vector<std::string> options) {
    options.push_back("--copies");
    options.push_back(dir.file("copies.txt"));
    return std::make_unique<testsupport::XTargetProcess>(TESSALY_XTARGET, server.display(),
                                                         dir.file("typed.txt"), options);
  }

  // One read, answered on the test's loop (generous limit: the answer comes when it comes).
  platform::SelectionReader::Result read(platform::SelectionReader& reader,
                                         int64_t copyWaitMs = 2000) {
    std::optional<platform::SelectionReader::Result> result;
    reader.read(loop, copyWaitMs, [&](const auto& r) { result = r; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!result && std::chrono::steady_clock::now() < deadline) {
      loop.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(result) << "no answer";
    return result.value_or(platform::SelectionReader::Result{Outcome::Failed, {}, "no answer"});
  }

  std::string copies() { return readFile(dir.file("copies.txt")); }

  testsupport::XvfbServer server;
  testsupport::TempDir dir;
  testsupport::ManualLoop loop;
};

}  // namespace

TEST_F(XSelectionReaderTest, ThePrimarySelectionIsReadWithoutACopyKey) {
  auto app = target({"--select", "Select me 划词 & 50% 🐱", "--clipboard", "kept"});
  ASSERT_TRUE(app->ready());
  CountingKeyboard keyboard(server.display());
  platform::XSelectionReader reader(keyboard, server.display());
  const auto result = read(reader);
  EXPECT_EQ(result.outcome, Outcome::Text) << result.problem;
  EXPECT_EQ(result.text, "Select me 划词 & 50% 🐱");
  EXPECT_EQ(keyboard.copies, 0);
  EXPECT_EQ(copies(), "");
  EXPECT_EQ(clipboardOf(server.display(), "UTF8_STRING"), "kept");
}

// The application copies on Control+C only; afterwards the clipboard offers what it offered
// before, with the same data, to the next client that pastes. Twice, so the second read saves
// the clipboard this reader now holds for the user.
TEST_F(XSelectionReaderTest, WithoutPrimaryTheCopyIsReadAndTheClipboardPutBack) {
  auto app = target({"--copy-text", "copied text", "--clipboard", "user's clipboard"});
  ASSERT_TRUE(app->ready());
  const std::optional<std::string> targetsBefore = clipboardOf(server.display(), "TARGETS");
  CountingKeyboard keyboard(server.display());
  platform::XSelectionReader reader(keyboard, server.display());
  for (int round = 1; round <= 2; ++round) {
    const auto result = read(reader);
    EXPECT_EQ(result.outcome, Outcome::Text) << result.problem;
    EXPECT_EQ(result.text, "copied text");
    EXPECT_EQ(keyboard.copies, round);
    EXPECT_EQ(clipboardOf(server.display(), "UTF8_STRING"), "user's clipboard");
    EXPECT_EQ(clipboardOf(server.display(), "STRING"), "user's clipboard");
    EXPECT_EQ(clipboardOf(server.display(), "TARGETS"), targetsBefore);
  }
  EXPECT_EQ(copies(), "copy\ncopy\n");
}

TEST_F(XSelectionReaderTest, AnApplicationThatDoesNotCopyGivesNothingAndAnEmptyClipboardStays) {
  auto app = target({});
  ASSERT_TRUE(app->ready());
  CountingKeyboard keyboard(server.display());
  platform::XSelectionReader reader(keyboard, server.display());
  const auto result = read(reader, 400);
  EXPECT_EQ(result.outcome, Outcome::Nothing);
  EXPECT_EQ(keyboard.copies, 1);
  EXPECT_EQ(clipboardOf(server.display(), "UTF8_STRING"), std::nullopt);
}

TEST_F(XSelectionReaderTest, ATerminalGetsNoCopyKey) {
  for (const char* name : {"XTerm", "gnome-terminal-server", "kitty"}) {
    auto app = target({"--class", name, "--copy-text", "ls -l"});
    ASSERT_TRUE(app->ready());
    CountingKeyboard keyboard(server.display());
    platform::XSelectionReader reader(keyboard, server.display());
    EXPECT_EQ(read(reader).outcome, Outcome::Terminal) << name;
    EXPECT_EQ(keyboard.copies, 0) << name;
  }
  EXPECT_EQ(copies(), "");
}

// An application that copies only after the reader gave up: the answer is "nothing", and the
// user's clipboard is still put back once the late copy lands.
TEST_F(XSelectionReaderTest, ALateCopyStillGetsTheClipboardPutBack) {
  // The application handles every event 300 ms late; the reader waits 50 ms for the copy and
  // undoes one that comes within 30 s.
  auto app = target({"--lag", "300", "--copy-text", "late copy", "--clipboard", "mine"});
  ASSERT_TRUE(app->ready());
  CountingKeyboard keyboard(server.display());
  platform::XSelectionReader reader(keyboard, server.display(), 30000);
  EXPECT_EQ(read(reader, 50).outcome, Outcome::Nothing);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (copies().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(copies(), "copy\n");
  std::optional<std::string> clipboard;
  while (std::chrono::steady_clock::now() < deadline) {
    clipboard = clipboardOf(server.display(), "UTF8_STRING");
    if (clipboard == "mine") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(clipboard, "mine");
}
