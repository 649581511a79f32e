// The real program with the simulator and the service emulator out of process, on a private
// desktop: the device page shows the device, DPI changes reach it, a low battery is hinted once,
// and a firmware update runs to success, or, with a stalling device, ends as a failure after
// which the voice key works again.
#include <gtest/gtest.h>

#include <fstream>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"

namespace {

using testsupport::envOr;

constexpr auto kLimit = std::chrono::seconds(30);

// Points inside the program's windows, relative to each window (its layout, seen in screenshots):
// the device tab of the left menu, the 2400 DPI choice and "检测更新" of the device page, and
// "立即更新" of the firmware update hint.
struct Point {
  int x, y;
};
constexpr Point kDeviceTab{44, 417};
constexpr Point kDpi2400{405, 263};
constexpr Point kCheckUpdate{334, 299};
constexpr Point kUpdateNow{274, 139};
constexpr Point kBatteryHintOk{236, 83};
constexpr int kToastWidth = 320;

class DeviceCareEndToEnd : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& simArgs) {
    ASSERT_TRUE(desktop.ready()) << "no desktop";
    ASSERT_NE(services.port(), 0) << services.startError();
    const std::string servicesFile = (dir.path() / "services.json").string();
    std::ofstream(servicesFile) << R"({"firmware": {"scheme": "http", "host": ")" << services.host()
                                << "\"}}";
    const std::string socket = (dir.path() / "devsim.sock").string();
    std::vector<std::string> argv = {DEVSIM_BINARY, "--socket", socket};
    argv.insert(argv.end(), simArgs.begin(), simArgs.end());
    sim = std::make_unique<ChildProcess>(argv, std::vector<std::string>{"PATH=" + envOr("PATH")});
    ASSERT_NE(sim->waitFor("listening", 0, kLimit), std::string::npos) << sim->output();
    const std::string home = dir.path().string();
    app = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_BINARY},
        testsupport::programEnvironment(
            desktop.display(), home,
            {"TESSALY_DEVSIM=" + socket, "TESSALY_SERVICES=" + servicesFile}));
    ASSERT_NE(app->waitFor("device info version", 0, kLimit), std::string::npos) << app->output();
    ASSERT_TRUE(testsupport::DesktopSession::waitUntil([&] {
      mainWindow = desktop.findClient("Tessaly", 704);
      return mainWindow != 0;
    })) << app->output();
  }
  // A real pointer click at a point of a window.
  void clickAt(unsigned long window, Point at) {
    const std::string command = "DISPLAY=" + desktop.display() + " xdotool mousemove --window " +
                                std::to_string(window) + " " + std::to_string(at.x) + " " +
                                std::to_string(at.y) + " click 1";
    ASSERT_TRUE(testsupport::runCommand(command).ok()) << command;
  }
  unsigned long waitForWindow(const std::string& name, int width = 0) {
    unsigned long window = 0;
    testsupport::DesktopSession::waitUntil([&] {
      window = desktop.findClient(name, width);
      return window != 0 && desktop.viewable(window);
    });
    return window;
  }
  void openDevicePage() {
    clickAt(mainWindow, kDeviceTab);
    ASSERT_NE(app->waitFor("device page Tessaly A5 AI(接收器)", 0, kLimit), std::string::npos)
        << app->output();
  }
  // "检测更新" finds 1.2.1.0 and the hint's "立即更新" starts the update.
  void checkAndConfirmUpdate() {
    clickAt(mainWindow, kCheckUpdate);
    const unsigned long hint = waitForWindow("固件更新");
    ASSERT_NE(hint, 0u) << app->output();
    clickAt(hint, kUpdateNow);
    ASSERT_NE(sim->waitFor("firmware open", 0, kLimit), std::string::npos) << sim->output();
  }

  testsupport::DesktopSession desktop;
  ServiceEmulator services;
  testsupport::TempDir dir;
  std::unique_ptr<ChildProcess> sim;
  std::unique_ptr<ChildProcess> app;
  unsigned long mainWindow = 0;
};

}  // namespace

TEST_F(DeviceCareEndToEnd, PageShowsTheDeviceDpiReachesItLowBatteryHintedOnceUpdateSucceeds) {
  start({"--model", "a5", "--battery", "15", "--dpi", "1600", "--version", "1.2.0.5"});
  openDevicePage();
  EXPECT_NE(app->waitFor("device page Tessaly A5 AI(接收器) 15% dpi 1600 version 1.2.0.5 检测更新",
                         0, kLimit),
            std::string::npos)
      << app->output();

  // A battery of 15: the hint shows, and three status reports later it has not shown again.
  const std::size_t hinted = app->waitFor("low-battery hint shown", 0, kLimit);
  ASSERT_NE(hinted, std::string::npos) << app->output();
  const unsigned long batteryHint = waitForWindow("设备电量提醒");
  ASSERT_NE(batteryHint, 0u);
  std::size_t report = sim->output().size();
  for (int i = 0; i < 3 && report != std::string::npos; ++i) {
    report = sim->waitFor("cmd 0x0C", report + 1, kLimit);
  }
  ASSERT_NE(report, std::string::npos) << sim->output();
  EXPECT_EQ(app->count("low-battery hint shown"), 1u) << app->output();
  EXPECT_TRUE(desktop.viewable(batteryHint));
  clickAt(batteryHint, kBatteryHintOk);  // "知道了"
  EXPECT_TRUE(
      testsupport::DesktopSession::waitUntil([&] { return !desktop.viewable(batteryHint); }));

  clickAt(mainWindow, kDpi2400);
  EXPECT_NE(app->waitFor("dpi 2400 version 1.2.0.5", 0, kLimit), std::string::npos)
      << app->output();
  EXPECT_NE(sim->waitFor("dpi 2400", 0, kLimit), std::string::npos) << sim->output();

  checkAndConfirmUpdate();
  EXPECT_NE(sim->waitFor("firmware complete, version 1.2.1.0", 0, kLimit), std::string::npos)
      << sim->output();
  EXPECT_NE(app->waitFor("firmware update succeeded", 0, kLimit), std::string::npos)
      << app->output();
  EXPECT_EQ(app->count("firmware update failed"), 0u);
  EXPECT_NE(waitForWindow("Tessaly", kToastWidth), 0u);  // the toast
  // The device reports its new version, and the page shows it.
  EXPECT_NE(app->waitFor("device info version 1.2.1.0", 0, kLimit), std::string::npos)
      << app->output();
  EXPECT_NE(app->waitFor("version 1.2.1.0 检测更新", 0, kLimit), std::string::npos)
      << app->output();
}

TEST_F(DeviceCareEndToEnd, StallingDeviceEndsInFailureAndTheVoiceKeyWorksAgain) {
  start({"--model", "a5", "--battery", "80", "--version", "1.2.0.5", "--script",
         "firmware stall 10"});
  openDevicePage();
  checkAndConfirmUpdate();
  ASSERT_NE(sim->waitFor("firmware stalled", 0, kLimit), std::string::npos) << sim->output();
  const std::size_t failed = app->waitFor("firmware update failed", 0, kLimit);
  ASSERT_NE(failed, std::string::npos) << app->output();
  EXPECT_EQ(app->count("firmware update succeeded"), 0u);
  EXPECT_NE(waitForWindow("Tessaly", kToastWidth), 0u);  // the toast
  EXPECT_NE(sim->waitFor("cmd 0x0B", 0, kLimit), std::string::npos) << sim->output();
  // The page offers the check again.
  EXPECT_NE(app->waitFor("version 1.2.0.5 检测更新", failed, kLimit), std::string::npos)
      << app->output();

  // The voice key starts recording on the device again.
  const std::size_t before = sim->output().size();
  sim->writeLine("press left");
  EXPECT_NE(sim->waitFor("cmd 0x03", before, kLimit), std::string::npos)
      << sim->output() << app->output();
  sim->writeLine("release left");
  EXPECT_NE(sim->waitFor("cmd 0x04", before, kLimit), std::string::npos) << sim->output();
}
