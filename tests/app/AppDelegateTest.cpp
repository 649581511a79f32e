// The application controller on virtual time: start-up order, page switching, the notification
// table, the device-count debounce and shut-down.
#include <gtest/gtest.h>

#include "AppFakes.h"
#include "CoreFixture.h"
#include "TempDir.h"
#include "app/ToastLayout.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"

namespace {

// Runs the controller on the core fixture's virtual loop and notification center, with a settings
// file in a temporary folder and fakes that all write to one CallLog. Each test asserts on the
// exact sequence of collaborator calls.
class AppDelegateTest : public testing::Test {
 protected:
  // These initializers rely on declaration order: dir comes before config, and log before shell
  // and factory, so every reference points to a member already built.
  AppDelegateTest() : config(dir.file("settings.json")), shell(log), factory(log, core.center) {}

  // Builds and launches the controller, then clears the log so a test sees only the calls its own
  // actions cause. StartUpRunsInOrderAndResetsTheSlot checks the start-up trace itself.
  AppDelegate& start() {
    delegate = std::make_unique<AppDelegate>(core.loop, core.center, config, shell, factory);
    delegate->applicationDidFinishLaunching();
    log.calls.clear();
    return *delegate;
  }

  // first must not exceed the log's size, because the iterator arithmetic is unchecked. With five
  // calls and first 3, the last two calls are returned.
  std::vector<std::string> callsFrom(std::size_t first) const {
    return {log.calls.begin() + static_cast<std::ptrdiff_t>(first), log.calls.end()};
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  CallLog log;
  FakeShell shell;
  FakeFactory factory;
  // Declared last so it is destroyed first, while the core, config, shell and factory it refers to
  // still exist.
  std::unique_ptr<AppDelegate> delegate;
};

}  // namespace

// The expected trace fixes the start-up order. The window, status bar and menu come first, then
// page 0 is shown and the collaborators are made. The version check follows, then the permissions
// window, key monitors and finally the main window.
TEST_F(AppDelegateTest, StartUpRunsInOrderAndResetsTheSlot) {
  config.setConfig("record_id", "123");
  config.setConfig("update_device_id", "77");
  config.setConfig("device_install_name", "fw.bin");
  // Makes the permissions port report that not all are granted, which is why "permissions: show"
  // is part of the trace.
  factory.permissionsGranted = false;
  delegate = std::make_unique<AppDelegate>(core.loop, core.center, config, shell, factory);
  delegate->applicationDidFinishLaunching();
  EXPECT_EQ(log.calls, (std::vector<std::string>{
                           "initWindow", "initStatusBar", "initLeftMenu", "initRightView 0",
                           "make log", "make ocr", "make battery", "make updateHint", "make toast",
                           "make permissions", "make version", "make deviceManager",
                           "make download", "make zentik", "version: checkVersionUpdate",
                           "permissions: show", "make keys", "keys: install", "showMainWindow"}));
  // The slot entries set above are reset by the launch: record_id becomes "0", the other two
  // become empty.
  EXPECT_EQ(config.getConfig("record_id"), "0");
  EXPECT_EQ(config.getConfig("update_device_id"), "");
  EXPECT_EQ(config.getConfig("device_install_name"), "");
  // After launch no progress is recorded and the typing page is the current one.
  EXPECT_EQ(delegate->progress(), -1);
  EXPECT_EQ(delegate->itemType(), kPageTyping);
  // The reset is on disk too: a crash right after start still reads a free slot.
  EXPECT_EQ(QvConfig(config.filePath()).getConfig("record_id"), "0");
}

// start() has already cleared the log, so the check covers only the second controller's launch,
// made with every permission granted.
TEST_F(AppDelegateTest, PermissionsWindowStaysClosedWhenAllAreGranted) {
  start();
  factory.permissionsGranted = true;
  auto again = std::make_unique<AppDelegate>(core.loop, core.center, config, shell, factory);
  again->applicationDidFinishLaunching();
  EXPECT_FALSE(log.has("permissions: show"));
  again.reset();
}

TEST_F(AppDelegateTest, PageSwitching) {
  AppDelegate& app = start();
  app.ItemClick("打字");  // the page already shown
  app.ItemClick("设置");
  app.ItemClick("unknown");
  // The page already shown, the "设置" title and an unknown title leave the shell untouched, with no
  // tab told anything.
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(shell.checks, 0);

  app.ItemClick("设备");
  // The old page is removed before the new one is added, and the only logged check is for tab 7.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"removePage 0", "check 7", "addPage 7"}));
  EXPECT_EQ(shell.checks, 7);  // every tab is told, only the new one is checked
  EXPECT_EQ(app.itemType(), kPageDevice);
  // Page 0 is gone from the fake's page list because removePage erased it.
  EXPECT_EQ(shell.pages, std::vector<PageType>{kPageDevice});

  // After each remaining title, shell.pages holds exactly that one page, so each switch removes
  // the page before it.
  const std::pair<const char*, PageType> titles[] = {
      {"控制", PageType::control}, {"翻译", PageType::translation}, {"截图", PageType::screenshot},
      {"Zentik", PageType::ai},    {"工具", PageType::tools},       {"打字", PageType::typing}};
  for (const auto& [title, type] : titles) {
    app.ItemClick(title);
    EXPECT_EQ(app.itemType(), type) << title;
    EXPECT_EQ(shell.pages, std::vector<PageType>{type}) << title;
  }
}

// Posts at 0, 100, 200, 300 and 400 ms. No refresh happens while they arrive, and the single
// refresh lands at 800, 400 ms after the last post. So each post pushes the pending refresh back
// rather than adding one.
TEST_F(AppDelegateTest, FivePostsGiveOneRefreshFourHundredMsAfterTheLast) {
  AppDelegate& app = start();
  app.ItemClick("设备");
  log.calls.clear();
  const int64_t start = core.loop.nowMs();
  int64_t refreshedAt = 0;
  for (int i = 0; i < 5; ++i) {
    core.center.post("device_num_change");
    core.loop.advance(100);
  }
  EXPECT_TRUE(log.calls.empty());
  // Polls in 10 ms steps, for at most 2000 ms. refreshedAt ends as the elapsed time of the first
  // step after which a call appears.
  while (log.calls.empty() && core.loop.nowMs() - start < 2000) {
    core.loop.advance(10);
    refreshedAt = core.loop.nowMs() - start;
  }
  EXPECT_EQ(refreshedAt, 800);  // the last post was at 400
  // Two more seconds add nothing, so the five posts gave one connect and one refresh of page 7
  // with the fake's two devices.
  core.loop.advance(2000);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"connectDevices", "refreshDevices 7 2"}));
}

// Each case posts once and runs 500 ms, past the 400 ms wait. A refresh is expected on the
// screenshot, AI and device pages and not on typing or tools. The expected call carries the
// current page's number and the fake's two devices.
TEST_F(AppDelegateTest, DeviceRefreshReachesOnlyPagesThatListDevices) {
  struct Case {
    const char* title;
    bool refreshed;
  };
  AppDelegate& app = start();
  for (const Case c : {Case{"截图", true}, Case{"Zentik", true}, Case{"打字", false},
                       Case{"工具", false}, Case{"设备", true}}) {
    app.ItemClick(c.title);
    log.calls.clear();
    core.center.post("device_num_change");
    core.loop.advance(500);
    EXPECT_EQ(log.has("refreshDevices " + std::to_string(static_cast<int>(app.itemType())) + " 2"),
              c.refreshed)
        << c.title;
  }
}

// Without a manager, the refresh still runs and gets an empty list. The other manager-bound posts
// must be handled without one, and exit skips disConnect but still quits with status 0.
TEST_F(AppDelegateTest, WithoutADeviceManagerTheRefreshGetsAnEmptyList) {
  factory.withDeviceManager = false;
  AppDelegate& app = start();
  app.ItemClick("设备");
  core.center.post("device_num_change");
  core.center.post("input_type_change");
  core.center.post("device_update_start", DeviceInfo{});
  core.center.post("query_a5_a5b_a5p");
  core.loop.advance(500);
  EXPECT_TRUE(log.has("refreshDevices 7 0"));
  app.exitQuorvel();
  EXPECT_FALSE(log.has("disConnect"));
  EXPECT_TRUE(log.has("quit 0"));
}

// For device_update_message, "0" and "1" give a toast and one type-1 record in the log window. "2"
// and an empty object give neither.
TEST_F(AppDelegateTest, FirmwareUpdateMessages) {
  struct Case {
    std::any object;
    std::vector<std::string> calls;
    const char* logLine;  // the controller's own type-1 record beside the toast
  };
  start();
  const Case cases[] = {
      {std::string("0"), {"toast: toast 固件版本更新成功"}, "HID设备固件更新成功"},
      {std::string("1"), {"toast: toast 固件版本更新失败，请稍后重试..."}, "HID设备固件更新失败"},
      {std::string("2"), {}, nullptr},
      {std::any(), {}, nullptr},
  };
  for (const auto& c : cases) {
    log.calls.clear();
    // Counting from the size before the post lets each case see only the records it added.
    const std::size_t logsBefore = delegate->logWindowTool()->dataArray().size();
    core.center.post("device_update_message", c.object);
    // Runs queued work so that records delivered through the loop reach the log window before they
    // are counted.
    core.loop.runUntilIdle();
    EXPECT_EQ(log.calls, c.calls);
    const auto& records = delegate->logWindowTool()->dataArray();
    std::vector<std::string> added;
    for (std::size_t i = logsBefore; i < records.size(); ++i) added.push_back(records[i].message);
    if (!c.logLine) {
      EXPECT_TRUE(added.empty());
    } else {
      ASSERT_EQ(added.size(), 1u);
      EXPECT_EQ(records.back().type, 1);
      EXPECT_EQ(added[0], c.logLine);
    }
  }
}

TEST_F(AppDelegateTest, NotificationTableRoutesEachRow) {
  struct Row {
    core::NoteName name;
    std::any object;
    const char* expected;  // nullptr: nothing happens
  };
  start();
  DeviceInfo info;
  // The ID and message reach the deviceUpdate and updateHint calls, which shows the object itself
  // is passed on.
  info.D_ID = 42;
  info.message = "发现新固件";
  const Row rows[] = {
      {"ocr_traslate", std::string("request"), "ocr: setData"},
      {"show_about", {}, "version: showAboutView"},
      {"show_premission", {}, "permissions: show"},
      {"battery_low", {}, "battery: show"},
      {"input_type_change", {}, "asrInputTypeChange"},
      {"show_toast", std::string("你好"), "toast: toast 你好"},
      {"device_update_hint", info, "updateHint: show 发现新固件"},
      {"device_update_start", info, "deviceUpdate 42"},
      {"open_ai_error", std::string("打开失败"), "toast: toast 打开失败"},
      {"open_ai_error", std::string(""), nullptr},
      {"ai_open_windows", {}, "zentik: openAIWindow"},
      {"ai_send_text", std::string("讲个笑话"), "zentik: send 讲个笑话"},
      {"ai_app_search_version", std::string("1.2.0"), "download: offer 1.2.0"},
      {"ai_app_search_version", {}, "download: offer (none)"},
      {"ai_app_heartbeat", {}, "zentik: heartbeat"},
      {"ai_app_quorvel_exit", {}, "zentik: exit"},
      {"login_success", {}, nullptr},
      {"user_logout", {}, nullptr},
      {"show_toast", 5, nullptr},  // wrong object type: dropped by the centre
  };
  // Each row expects exactly one recorded call, or none. This covers an empty error text that
  // gives no toast, a missing version offered as "(none)", and names that nothing handles.
  for (const Row& row : rows) {
    log.calls.clear();
    core.center.post(row.name, row.object);
    core.loop.runUntilIdle();
    if (row.expected) {
      EXPECT_EQ(log.calls, std::vector<std::string>{row.expected}) << row.name.text();
    } else {
      EXPECT_TRUE(log.calls.empty()) << row.name.text();
    }
  }
}

TEST_F(AppDelegateTest, LogRecordsAndTheLogWindow) {
  start();
  // The loop is run before checking, and the record keeps its message text unchanged.
  QvUtils::sendLog(1, 1000, "检测到HID鼠标设备");
  core.loop.runUntilIdle();
  ASSERT_EQ(delegate->logWindowTool()->dataArray().size(), 1u);
  EXPECT_EQ(delegate->logWindowTool()->dataArray()[0].message, "检测到HID鼠标设备");
}

// The A5 query is answered at once, without running the loop. Typing (page 0) and translation
// (page 2) get the manager's current answer, and the screenshot page gets nothing.
TEST_F(AppDelegateTest, A5QueryGoesToTheTypingOrTranslationPage) {
  AppDelegate& app = start();
  factory.deviceManager->a5 = true;
  core.center.post("query_a5_a5b_a5p");
  EXPECT_EQ(log.calls, std::vector<std::string>{"refreshA5 0 yes"});
  app.ItemClick("翻译");
  log.calls.clear();
  factory.deviceManager->a5 = false;
  core.center.post("query_a5_a5b_a5p");
  EXPECT_EQ(log.calls, std::vector<std::string>{"refreshA5 2 no"});
  app.ItemClick("截图");
  log.calls.clear();
  core.center.post("query_a5_a5b_a5p");
  EXPECT_TRUE(log.calls.empty());
}

// Progress posted while another page is shown is dropped. On the device page the shell receives
// the posted PRO value of 50.
TEST_F(AppDelegateTest, FirmwareProgressReachesTheDevicePageOnly) {
  AppDelegate& app = start();
  DeviceInfo progress;
  progress.PRO = 50;
  core.center.post("device_update_pro", progress);
  EXPECT_TRUE(log.calls.empty());
  app.ItemClick("设备");
  log.calls.clear();
  core.center.post("device_update_pro", progress);
  EXPECT_EQ(log.calls, std::vector<std::string>{"refreshUpdatePro 50"});
}

// navCheckAIdevice passes the manager's AI answer to the shell only while the Zentik page is
// shown.
TEST_F(AppDelegateTest, NavCheckAIDevice) {
  AppDelegate& app = start();
  app.navCheckAIdevice();  // the AI page is not shown
  EXPECT_TRUE(log.calls.empty());
  app.ItemClick("Zentik");
  log.calls.clear();
  factory.deviceManager->ai = true;
  app.navCheckAIdevice();
  EXPECT_EQ(log.calls, std::vector<std::string>{"checkAIDevice yes"});
}

// appExit only queues the shut-down, so nothing happens until the loop runs. The collaborators are
// then torn down in the listed order before quit 0. The later applicationWillTerminate logs
// nothing, so the teardown runs once.
TEST_F(AppDelegateTest, ShutDownInOrderOnceAndAppExitIsAsynchronous) {
  AppDelegate& app = start();
  app.appExit();
  EXPECT_TRUE(log.calls.empty());
  core.loop.runUntilIdle();
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"keys: remove", "zentik: destroy", "disConnect",
                                      "permissions: destroy", "ocr: destroy", "quit 0"}));
  log.calls.clear();
  app.applicationWillTerminate();  // the platform's own quit after ours
  EXPECT_TRUE(log.calls.empty());
}

// The post leaves a refresh pending, and applicationWillTerminate cancels it: 1000 ms later, well
// past the 400 ms wait, no connect is recorded.
TEST_F(AppDelegateTest, PendingRefreshIsDroppedAtShutDown) {
  AppDelegate& app = start();
  core.center.post("device_num_change");
  app.applicationWillTerminate();
  log.calls.clear();
  core.loop.advance(1000);
  EXPECT_FALSE(log.has("connectDevices"));
}

// With no toast window made, show_toast is ignored instead of reaching a missing window.
TEST_F(AppDelegateTest, ToastWithoutAToastWindowDoesNothing) {
  factory.withToast = false;
  start();
  core.center.post("show_toast", std::string("x"));
  EXPECT_TRUE(log.calls.empty());
}

TEST(ToastLayout, LinesHeightAndPlace) {
  struct Case {
    double width;
    int lines;
    double height, y;
  };
  // The cases give 24 per line and y of 108 minus the height, halved. Two lines make a toast 48
  // high at y 30, width 202 is still one line, and 203 is two.
  const Case cases[] = {{500, 3, 72, 18}, {202, 1, 24, 42}, {203, 2, 48, 30}, {606, 3, 72, 18}};
  for (const auto& c : cases) {
    const ToastLayout layout = ToastLayout::forTextWidth(c.width);
    EXPECT_EQ(layout.lines, c.lines) << c.width;
    EXPECT_EQ(layout.height, c.height) << c.width;
    EXPECT_EQ(layout.y, c.y) << c.width;
    EXPECT_EQ(layout.x, 104);
    EXPECT_EQ(layout.width, 200);
  }
}

// toQuorvel closes the main window before bringing it forward. A reopen returns true and only
// brings it forward.
TEST_F(AppDelegateTest, OnlyTheUsersRequestsBringTheMainWindowToTheFront) {
  AppDelegate& app = start();  // start-up only shows it (see the start-up trace)
  app.toQuorvel();             // tray menu "主页"
  EXPECT_EQ(log.calls, (std::vector<std::string>{"closeMainWindow", "front"}));
  log.calls.clear();
  EXPECT_TRUE(app.applicationShouldHandleReopen(false));  // tray icon, a second start, --show
  EXPECT_EQ(log.calls, std::vector<std::string>{"front"});
}
