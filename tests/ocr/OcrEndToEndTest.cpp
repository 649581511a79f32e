// The real program reads captures under Xvfb with openbox: offline with Tesseract, and with the
// services emulator's OCR route. Images come in through the program's test entry (each line on
// its standard input names a PNG, posted as a capture's "ocr_traslate"); the window is driven
// with real key presses; what it lists is read back from the clipboard and a saved file.
// TESSALY_SCREENSHOTS=<folder> saves pictures of the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"
#include "XClipboard.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::runCommand;

constexpr auto kLimit = std::chrono::seconds(90);

std::string fixture(const std::string& name) {
  return std::string(TESSALY_TEST_DATA_DIR) + "/ocr/" + name;
}

std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

class OcrEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready()) << "Xvfb and openbox did not start";
    fs::create_directories(dir.path() / "tessaly");
  }

  // The program, with the services file if one was written.
  void start() {
    std::vector<std::string> env = testsupport::programEnvironment(
        desktop.display(), dir.path(), {"TESSALY_TEST_OCR_INPUT=stdin"});
    if (!servicesFile.empty()) env.push_back("TESSALY_SERVICES=" + servicesFile);
    app = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_BINARY}, env);
    ASSERT_NE(app->waitFor("OCR: ", 0, kLimit), std::string::npos) << app->output();
  }
  void useEmulator(const std::vector<std::string>& faults = {}) {
    std::vector<std::string> args;
    for (const auto& fault : faults) {
      args.push_back("--fault");
      args.push_back(fault);
    }
    emulator = std::make_unique<ServiceEmulator>(args);
    ASSERT_NE(emulator->port(), 0) << emulator->startError();
    servicesFile = dir.file("services.json");
    std::ofstream(servicesFile) << R"({"ocr": {"scheme": "http", "host": ")" << emulator->host()
                                << "\"}}";
    fs::permissions(servicesFile, fs::perms::owner_read | fs::perms::owner_write);
  }
  std::size_t recognise(const std::string& image) {
    const std::size_t from = app->output().size();
    app->writeLine(fixture(image));
    return from;
  }
  unsigned long ocrWindow() {
    unsigned long window = 0;
    testsupport::DesktopSession::waitUntil(
        [&] { return (window = desktop.findClient("图片转文字")) != 0; }, kLimit);
    return window;
  }
  // Real key presses into the OCR window, as the user gives them.
  void keys(unsigned long window, const std::string& keys) {
    // Each command is bounded by timeout(1).
    ASSERT_TRUE(runCommand("DISPLAY=" + desktop.display() +
                           " timeout 60 xdotool windowactivate --sync " + std::to_string(window) +
                           " key --delay 50 " + keys)
                    .ok())
        << app->output();
  }
  std::string copiedLines(unsigned long window) {
    keys(window, "ctrl+a ctrl+c");
    std::optional<std::string> text;
    testsupport::DesktopSession::waitUntil([&] {
      text = ocrtest::readClipboard(desktop.display(), std::chrono::seconds(2));
      return text.has_value();
    });
    return text.value_or("(nothing on the clipboard)");
  }
  void screenshot(const std::string& name) {
    const char* folder = std::getenv("TESSALY_SCREENSHOTS");
    if (folder)
      runCommand("DISPLAY=" + desktop.display() + " timeout 60 import -window root " + folder +
                 "/" + name);
  }

  testsupport::DesktopSession desktop;
  testsupport::TempDir dir;
  std::string servicesFile;
  std::unique_ptr<ServiceEmulator> emulator;
  std::unique_ptr<ChildProcess> app;
};

const char* kHelloLines = "HelloOCR你好世界\n4096271831415\n";

TEST_F(OcrEndToEndTest, OfflineTheWindowListsCopiesAndSavesTheLines) {
  start();
  EXPECT_NE(app->output().find("OCR: Tesseract (offline)"), std::string::npos) << app->output();
  const std::size_t from = recognise("hello.png");
  ASSERT_NE(app->waitFor("OCR: image 1: lines 2", from, kLimit), std::string::npos)
      << app->output();
  const unsigned long window = ocrWindow();
  ASSERT_NE(window, 0u) << app->output();
  EXPECT_EQ(withoutSpaces(copiedLines(window)), kHelloLines) << app->output();
  screenshot("ocr_e2e_offline.png");

  // Save: the save panel takes the path and the ticked lines go to that file.
  const std::string saved = dir.file("lines.txt");
  keys(window, "ctrl+s");
  unsigned long panel = 0;
  ASSERT_TRUE(testsupport::DesktopSession::waitUntil(
      [&] { return (panel = desktop.findClient("保存识别文本")) != 0; }, kLimit))
      << app->output();
  screenshot("ocr_e2e_save_panel.png");
  ASSERT_TRUE(runCommand("DISPLAY=" + desktop.display() +
                         " timeout 60 xdotool windowactivate --sync " + std::to_string(panel) +
                         " key --delay 50 ctrl+a type --delay 20 '" + saved + "'")
                  .ok());
  ASSERT_TRUE(
      runCommand("DISPLAY=" + desktop.display() + " timeout 60 xdotool key --delay 50 Return")
          .ok());
  ASSERT_TRUE(testsupport::DesktopSession::waitUntil([&] { return fs::exists(saved); }, kLimit))
      << app->output();
  testsupport::DesktopSession::waitUntil([&] { return !readFile(saved).empty(); });
  EXPECT_EQ(withoutSpaces(readFile(saved)), kHelloLines);
}

TEST_F(OcrEndToEndTest, TheServiceReadsTheImageWhenConfigured) {
  useEmulator();
  start();
  EXPECT_NE(app->output().find("OCR: the OCR service at " + emulator->host()), std::string::npos)
      << app->output();
  const std::size_t from = recognise("hello.png");
  ASSERT_NE(app->waitFor("OCR: image 1: lines 2", from, kLimit), std::string::npos)
      << app->output();
  const unsigned long window = ocrWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(withoutSpaces(copiedLines(window)), kHelloLines) << app->output();
  screenshot("ocr_e2e_service.png");
}

TEST_F(OcrEndToEndTest, AServiceTwelveSecondsLateShowsTheTimeOut) {
  useEmulator({"ocr:delay=12"});
  start();
  const std::size_t from = recognise("hello.png");
  ASSERT_NE(app->waitFor("OCR: image 1 timed out", from, kLimit), std::string::npos)
      << app->output();
  screenshot("ocr_e2e_timeout.png");
  // The answer at twelve seconds does not replace the time-out.
  ASSERT_NE(app->waitFor("OCR: dropped a late answer for image 1", from, kLimit), std::string::npos)
      << app->output();
  EXPECT_EQ(app->output().find("OCR: image 1: lines", from), std::string::npos);
}

TEST_F(OcrEndToEndTest, ALateAnswerForAnEarlierImageIsDropped) {
  // The service holds the first request until the second has arrived, answers it, and only
  // then the second: the first image's answer comes while the window waits for the second's.
  useEmulator({"ocr:reorder"});
  start();
  const std::size_t from = recognise("hello.png");
  ASSERT_NE(app->waitFor("OCR: recognising image 1", from, kLimit), std::string::npos);
  recognise("second.png");
  ASSERT_NE(app->waitFor("OCR: dropped a late answer for image 1", from, kLimit), std::string::npos)
      << app->output();
  ASSERT_NE(app->waitFor("OCR: image 2: lines 2", from, kLimit), std::string::npos)
      << app->output();
  const unsigned long window = ocrWindow();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(withoutSpaces(copiedLines(window)), "Secondimage第二张图片\n777888999\n")
      << app->output();
}

}  // namespace
