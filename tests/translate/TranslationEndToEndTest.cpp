// Translation end to end with the real program on a desktop (Xvfb with openbox): a simulated
// device, the local translation and dictation services, and tessaly-xtarget as the user's
// application. Holding the right key and speaking types the translation; tapping it (or the
// keyboard's F19 key) with text selected shows the select-text window beside it with the
// translation, the service's failures or the timeout, and never moves the focus; the clipboard
// is used only when nothing is on PRIMARY, and the user's clipboard stays as it was.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using testsupport::DesktopSession;

namespace {

using testsupport::envOr;
using testsupport::readFile;

constexpr auto kLimit = std::chrono::seconds(40);
constexpr unsigned kF19 = 197;  // evdev keymap of every current X server

// A connection of the test's own: window titles in UTF-8, the clipboard, key presses.
class Desk {
 public:
  explicit Desk(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~Desk() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // Whether a mapped window has this _NET_WM_NAME (the select-text window titles itself with
  // the text it shows).
  bool shows(const std::string& title) { return find(DefaultRootWindow(d_), title, 0); }

  std::optional<std::string> clipboard() {
    const Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(d_, "TESSALY_TEST", False);
    XConvertSelection(d_, XInternAtom(d_, "CLIPBOARD", False),
                      XInternAtom(d_, "UTF8_STRING", False), property, w, CurrentTime);
    XFlush(d_);
    XEvent event;
    std::optional<std::string> out;
    const bool answered = DesktopSession::waitUntil(
        [&] { return XCheckTypedWindowEvent(d_, w, SelectionNotify, &event) != 0; });
    if (answered && event.xselection.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(d_, w, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &items,
                         &left, &data);
      if (data) out = std::string(reinterpret_cast<char*>(data), items);
      if (data) XFree(data);
    }
    XDestroyWindow(d_, w);
    return out;
  }

  void tap(unsigned keycode) {
    XTestFakeKeyEvent(d_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(d_, keycode, False, CurrentTime);
    XSync(d_, False);
  }

 private:
  bool find(Window window, const std::string& title, int depth) {
    if (nameOf(window) == title) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(d_, window, &attributes) && attributes.map_state == IsViewable) {
        return true;
      }
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (depth > 3 || !XQueryTree(d_, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = find(children[i], title, depth + 1);
    if (children) XFree(children);
    return found;
  }
  std::string nameOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d_, window, XInternAtom(d_, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(d_, "UTF8_STRING", False), &type, &format, &items, &left,
                           &data) == Success &&
        data) {
      out.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) XFree(data);
    return out;
  }

  Display* d_;
};

class TranslationEndToEnd : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop.ready()) << "Xvfb with openbox did not start"; }

  // The services (with fault knobs), the device, the program, then the application, which
  // takes the focus.
  void start(const std::vector<std::string>& faults, const std::vector<std::string>& target) {
    std::vector<std::string> args;
    for (const auto& fault : faults) {
      args.push_back("--fault");
      args.push_back(fault);
    }
    services = std::make_unique<ServiceEmulator>(args);
    ASSERT_NE(services->port(), 0) << services->startError();
    std::ofstream(dir.file("services.json"))
        << R"({"dictation": {"scheme": "ws", "host": ")" << services->host()
        << R"("}, "translate_relay": {"scheme": "http", "host": ")" << services->host() << "\"}}";
    fs::permissions(dir.file("services.json"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir.path() / "tessaly");
    std::ofstream(dir.file("tessaly/settings.json")) << "{}";
    const std::string path = "PATH=" + envOr("PATH");
    const std::string socket = dir.file("devsim.sock");
    sim = std::make_unique<ChildProcess>(
        std::vector<std::string>{DEVSIM_BINARY, "--socket", socket, "--model", "a5"},
        std::vector<std::string>{path});
    ASSERT_NE(sim->waitFor("listening", 0, kLimit), std::string::npos) << sim->output();
    app = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_BINARY},
        testsupport::programEnvironment(
            desktop.display(), dir.path(),
            {"TESSALY_DEVSIM=" + socket, "TESSALY_SERVICES=" + dir.file("services.json"),
             // A loaded machine may take the application longer than 0.4 s to copy.
             "TESSALY_COPY_WAIT_MS=5000"}));
    ASSERT_NE(app->waitFor("device model", 0, kLimit), std::string::npos) << app->output();
    ASSERT_NE(app->waitFor("watching the keyboard", 0, kLimit), std::string::npos) << app->output();
    std::vector<std::string> argv{XTARGET_BINARY, "--out", typed, "--copies", copies};
    argv.insert(argv.end(), target.begin(), target.end());
    xtarget = std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{"DISPLAY=" + desktop.display()});
    ASSERT_NE(xtarget->waitFor("READY", 0, kLimit), std::string::npos) << xtarget->output();
    focused = desktop.inputFocus();
  }

  // A short press of the device's right key: select-text translation.
  void tapRightKey() {
    sim->writeLine("press right");
    sim->writeLine("release right");
  }

  void expectWindow(const std::string& title, std::chrono::milliseconds limit = kLimit) {
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return desk.shows(title); }, limit))
        << "no select-text window showing \"" << title << "\"\n"
        << app->output();
  }

  DesktopSession desktop;
  Desk desk{desktop.display()};
  testsupport::TempDir dir;
  const std::string typed = dir.file("typed.txt");
  const std::string copies = dir.file("copies.txt");
  std::unique_ptr<ServiceEmulator> services;
  std::unique_ptr<ChildProcess> sim;
  std::unique_ptr<ChildProcess> app;
  std::unique_ptr<ChildProcess> xtarget;
  unsigned long focused = 0;
};

}  // namespace

// The tone-coded sentence is recognised as Chinese and its English translation typed; the
// second sentence's "&", "+", "%" and emoji reach the service and come back untouched.
TEST_F(TranslationEndToEnd, HoldingTheRightKeyTypesTheTranslation) {
  start({}, {});
  const char* spoken[] = {"你好世界", "猫&狗+50%🐱"};
  std::string expected;
  for (const std::string sentence : spoken) {
    expected += expected.empty() ? "hello world" : "cat&dog+50%🐱";
    const std::size_t started = sim->count("cmd 0x03");
    sim->writeLine("press right");
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return sim->count("cmd 0x03") > started; }))
        << sim->output() << app->output();
    sim->writeLine("say " + sentence);
    sim->writeLine("until said");  // not a fixed hold: a loaded machine sends the audio late
    sim->writeLine("wait 400");
    sim->writeLine("release right");
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return readFile(typed) == expected; }, kLimit))
        << "typed: " << readFile(typed) << "\n"
        << app->output();
  }
}

// With the selection on PRIMARY no Control+C is sent; the window shows beside the application
// and the application keeps the focus.
TEST_F(TranslationEndToEnd, TappingTheRightKeyTranslatesThePrimarySelection) {
  start({}, {"--select", "你好世界", "--clipboard", "mine"});
  testsupport::FocusRecorder recorder(desktop.display(), focused);
  ASSERT_TRUE(recorder.watching());
  tapRightKey();
  expectWindow("hello world");
  recorder.stop();
  EXPECT_EQ(recorder.losses(), std::vector<std::string>{});
  EXPECT_EQ(desktop.inputFocus(), focused);
  EXPECT_EQ(readFile(copies), "");
  EXPECT_EQ(desk.clipboard(), "mine");
  EXPECT_EQ(readFile(typed), "");
}

// An application that publishes no PRIMARY selection is asked to copy; the user's clipboard is
// back afterwards. The keyboard's F19 key runs the same flow.
TEST_F(TranslationEndToEnd, WithoutPrimaryTheCopiedTextIsTranslatedAndTheClipboardKept) {
  start({}, {"--copy-text", "谢谢", "--clipboard", "the user's clipboard"});
  tapRightKey();
  expectWindow("thank you");
  EXPECT_EQ(readFile(copies), "copy\n");
  EXPECT_EQ(desk.clipboard(), "the user's clipboard");
  EXPECT_EQ(desktop.inputFocus(), focused);

  desk.tap(kF19);
  EXPECT_TRUE(DesktopSession::waitUntil([&] { return readFile(copies) == "copy\ncopy\n"; }))
      << app->output();
  expectWindow("thank you");
  EXPECT_EQ(desk.clipboard(), "the user's clipboard");
}

// The service answers after 9 s: the window shows the timeout at 8 s, then the late answer.
TEST_F(TranslationEndToEnd, ALateAnswerShowsTheTimeoutFirst) {
  start({"translate_relay:delay=9"}, {"--select", "谢谢"});
  tapRightKey();
  expectWindow("翻译超时");
  expectWindow("thank you");
}

TEST_F(TranslationEndToEnd, AServiceErrorShowsTheErrorLine) {
  start({"translate_relay:status=500"}, {"--select", "谢谢"});
  tapRightKey();
  expectWindow("翻译引擎错误");
}

// A terminal gets no Control+C (it would interrupt its program): the window says nothing is
// selected.
TEST_F(TranslationEndToEnd, ATerminalWithoutPrimaryGetsNoCopyKey) {
  start({}, {"--class", "XTerm", "--copy-text", "sleep 100"});
  tapRightKey();
  expectWindow("划词不能为空");
  EXPECT_EQ(readFile(copies), "");
}
