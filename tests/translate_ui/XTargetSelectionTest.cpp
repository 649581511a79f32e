// The test target's selections on a private Xvfb: it hands out its selected text and its
// clipboard text as another client asks for them, and a Control+C that reaches it is recorded
// and copies the selection to the clipboard, as an editor does.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <chrono>
#include <optional>
#include <thread>

#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XTargetProcess.h"
#include "XvfbServer.h"

namespace {

using testsupport::readFile;

// A client of the test's own that reads selections and presses keys.
class Reader {
 public:
  explicit Reader(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  }
  ~Reader() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // The selection's text as UTF-8; none when nobody owns it or the owner refuses.
  std::optional<std::string> text(const char* selectionName) {
    const Atom selection = XInternAtom(display_, selectionName, False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "TESSALY_TEST", False);
    XConvertSelection(display_, selection, utf8, property, window_, CurrentTime);
    XFlush(display_);
    XEvent event;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (event.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property, 0, 1 << 16, True, AnyPropertyType, &type,
                       &format, &items, &left, &data);
    std::string out(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return out;
  }

  void pressControlC() {
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    const KeyCode c = XKeysymToKeycode(display_, XK_c);
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, c, True, CurrentTime);
    XTestFakeKeyEvent(display_, c, False, CurrentTime);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_ = 0;
};

// Waits (bounded) until the condition holds.
template <typename F>
bool waitUntil(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class XTargetSelection : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.running()) << "Xvfb did not start"; }

  testsupport::XvfbServer server;
  testsupport::TempDir dir;
};

TEST_F(XTargetSelection, HandsOutItsSelectionAndCopiesItOnControlC) {
  const std::string selected = "Select me 划词翻译";
  testsupport::XTargetProcess target(
      TESSALY_XTARGET, server.display(), dir.file("typed.txt"),
      {"--select", selected, "--clipboard", "before", "--copies", dir.file("copies.txt")});
  ASSERT_TRUE(target.ready());
  Reader reader(server.display());
  ASSERT_TRUE(reader.open());
  EXPECT_EQ(reader.text("PRIMARY"), selected);
  EXPECT_EQ(reader.text("CLIPBOARD"), "before");

  reader.pressControlC();
  ASSERT_TRUE(waitUntil([&] { return readFile(dir.file("copies.txt")) == "copy\n"; }));
  EXPECT_EQ(reader.text("CLIPBOARD"), selected);
  EXPECT_EQ(reader.text("PRIMARY"), selected);
  EXPECT_EQ(readFile(dir.file("typed.txt")), "");  // a copy request is not typed text
}

TEST_F(XTargetSelection, WithoutASelectionControlCIsRecordedAndTheClipboardKept) {
  testsupport::XTargetProcess target(TESSALY_XTARGET, server.display(), dir.file("typed.txt"),
                                     {"--clipboard", "kept", "--copies", dir.file("copies.txt")});
  ASSERT_TRUE(target.ready());
  Reader reader(server.display());
  ASSERT_TRUE(reader.open());
  EXPECT_EQ(reader.text("PRIMARY"), std::nullopt);
  reader.pressControlC();
  reader.pressControlC();
  ASSERT_TRUE(waitUntil([&] { return readFile(dir.file("copies.txt")) == "copy\ncopy\n"; }));
  EXPECT_EQ(reader.text("CLIPBOARD"), "kept");
}

}  // namespace
