// The tools page's items and the log the log window shows.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "app/ToolsMenu.h"
#include "core/LogWindowController.h"

namespace {
// Stands in for the platform workspace: it records each URL it is asked to open and reports
// success, so the test sees what the contact item opens without starting a browser.
class RecordingWorkspace final : public platform::Workspace {
 public:
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};
}  // namespace

// The log and permission items post their notification names in click order, index 2 matches no
// item and so posts and opens nothing, and the contact item opens the site through the workspace
// instead of posting.
TEST(ToolsMenu, ItemsPostOrOpenTheSite) {
  testsupport::CoreFixture core;
  RecordingWorkspace workspace;
  ToolsMenu menu(core.center, &workspace, "https://example.test/");
  menu.itemClicked(ToolsMenu::kLogs);
  menu.itemClicked(ToolsMenu::kPermissions);
  menu.itemClicked(2);  // no such item
  menu.itemClicked(ToolsMenu::kContact);
  EXPECT_EQ(core.names(), (std::vector<std::string>{"show_logs_view", "show_premission"}));
  EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://example.test/"});
  // Without a workspace the page cannot be opened, so the error written to standard error, which
  // names the URL, is what the test checks.
  ToolsMenu noWorkspace(core.center, nullptr, "https://example.test/");
  testing::internal::CaptureStderr();
  noWorkspace.itemClicked(ToolsMenu::kContact);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("无法打开网页: https://example.test/"),
            std::string::npos);
}

// Of 250 records only the newest 199 stay, so the oldest 51 are dropped and the first one kept is
// record 250 − 199 + 1 = 52.
TEST(LogWindowController, KeepsTheNewest199) {
  core::NotificationCenter center;
  LogWindowController log(center);
  for (int i = 1; i <= 250; ++i) log.addLog(LogInfo(1, i, "record " + std::to_string(i)));
  ASSERT_EQ(log.dataArray().size(), 199u);
  EXPECT_EQ(log.dataArray().front().message, "record 52");
  EXPECT_EQ(log.dataArray().back().message, "record 250");
}

TEST(LogWindowController, RowsShowTimeIconAndOneLine) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 1709629623999 ms is shown to the second in UTC with the 999 ms cut off rather than rounded up,
  // and both "\n" and "\r\n" are removed without a space, which joins the three parts into one
  // line.
  const LogRow row = LogWindowController::rowFor(LogInfo(17, 1709629623999, "打开\n截图\r\n功能"));
  EXPECT_EQ(row.time, "2024-03-05 09:07:03");
  EXPECT_EQ(row.icon, "log_17");
  EXPECT_EQ(row.message, "打开截图功能");
  // Type 18 and type -1 give no icon, while type 0 still gets "log_0".
  EXPECT_FALSE(LogWindowController::rowFor(LogInfo(18, 0, "x")).icon);
  EXPECT_FALSE(LogWindowController::rowFor(LogInfo(-1, 0, "x")).icon);
  EXPECT_EQ(LogWindowController::rowFor(LogInfo(0, 0, "x")).icon, "log_0");
}

// about() only posts "show_about".
TEST(LogWindowController, AboutPostsShowAbout) {
  testsupport::CoreFixture core;
  LogWindowController log(core.center);
  log.about();
  EXPECT_EQ(core.names(), std::vector<std::string>{"show_about"});
}
