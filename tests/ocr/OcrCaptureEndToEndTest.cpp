// The whole road of a capture to text with the real program under Xvfb and openbox: a window
// shows "Hello OCR 你好世界" and a line of digits, `tessaly --capture` starts the capture, the
// user drags over the window and presses "图片转文字", and the OCR window lists the lines,
// offline with Tesseract. xdotool is the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XClipboard.h"

// Xlib last: its macros break the C++ headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::DesktopSession;
constexpr auto kLimit = std::chrono::seconds(90);

std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class OcrCaptureEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready());
    display = XOpenDisplay(desktop.display().c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    app.reset();
    source.reset();
    if (display) XCloseDisplay(display);
  }

  std::vector<std::string> environment() const {
    return testsupport::programEnvironment(desktop.display(), home.path());
  }
  int sh(const std::string& command) {
    return testsupport::commandStatus("export DISPLAY=" + desktop.display() + "; timeout 60 " +
                                      command);
  }
  void xdo(const std::string& args) { ASSERT_EQ(sh("xdotool " + args), 0) << args; }
  static std::string xy(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

  // Where a window's own area is on the desktop (openbox adds its frame around it).
  Rect client(unsigned long window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
  }
  unsigned long pixel(int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  }

  DesktopSession desktop;
  testsupport::TempDir home;
  Display* display = nullptr;
  std::unique_ptr<ChildProcess> source;
  std::unique_ptr<ChildProcess> app;
};

TEST_F(OcrCaptureEndToEndTest, ACapturedWindowSentToOcrListsItsLines) {
  app = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_BINARY}, environment());
  // The program owns the instance channel once it has said which dictation it uses.
  ASSERT_NE(app->waitFor("dictation:", 0, kLimit), std::string::npos) << app->output();
  // The window with the text, ImageMagick's viewer showing it, opened after the program's own
  // windows, clear of them.
  source = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/display", "-title", "ocr-source", "-geometry", "+40+600",
                               std::string(TESSALY_TEST_DATA_DIR) + "/ocr/hello.png"},
      environment());
  unsigned long window = 0;
  ASSERT_TRUE(DesktopSession::waitUntil(
      [&] { return (window = desktop.findClient("ocr-source")) != 0; }, kLimit));
  Rect text;
  ASSERT_TRUE(DesktopSession::waitUntil([&] {
    text = client(window);
    return text.width == 280 && pixel(text.x + 2, text.y + 2) == 0xFFFFFF;
  })) << text.width
      << "x" << text.height;

  xdo("mousemove 5 5");
  std::string command = "env -i";
  for (const std::string& var : environment()) command += " '" + var + "'";
  command += " " TESSALY_BINARY " --capture";
  ASSERT_TRUE(DesktopSession::waitUntil([&] { return sh(command) == 0; }));
  // The overlay dims everything outside a selection, the text's white background too.
  ASSERT_TRUE(
      DesktopSession::waitUntil([&] { return pixel(text.x + 2, text.y + 2) != 0xFFFFFF; }, kLimit))
      << app->output();

  const int right = text.x + text.width - 1;
  const int bottom = text.y + text.height - 1;
  xdo("mousemove " + xy(text.x, text.y) + " mousedown 1 mousemove " + xy(text.x + 3, text.y + 3) +
      " mousemove " + xy(right - 20, bottom - 5) + " mousemove " + xy(right, bottom) +
      " mouseup 1");
  // The tool bar sits right-aligned under the selection; "图片转文字" is 345 from its left.
  const int barLeft = std::max(500, text.x + text.width) - 500;
  xdo("mousemove " + xy(barLeft + 345 + 16, bottom + 1 + 4 + 2 + 16) + " click 1");

  ASSERT_NE(app->waitFor("OCR: image 1: ", 0, kLimit), std::string::npos) << app->output();
  if (const char* folder = std::getenv("TESSALY_SCREENSHOTS")) {
    sh(std::string("import -window root ") + folder + "/ocr_e2e_capture.png");
  }
  ASSERT_NE(app->output().find("OCR: image 1: lines 2"), std::string::npos) << app->output();
  unsigned long ocr = 0;
  ASSERT_TRUE(DesktopSession::waitUntil(
      [&] { return (ocr = desktop.findClient("图片转文字")) != 0; }, kLimit));
  xdo("windowactivate --sync " + std::to_string(ocr) + " key --delay 50 ctrl+a ctrl+c");
  std::optional<std::string> copied;
  DesktopSession::waitUntil([&] {
    copied = ocrtest::readClipboard(desktop.display(), std::chrono::seconds(2));
    return copied.has_value() && copied->find('\n') != std::string::npos;
  });
  EXPECT_EQ(withoutSpaces(copied.value_or("")), "HelloOCR你好世界\n4096271831415\n")
      << app->output();
}

}  // namespace
