// The permissions window's logic on virtual time, and the Linux device test on a folder that
// stands for the system's root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CoreFixture.h"
#include "TempDir.h"
#include "permissions/PremissionManagerController.h"
#include "permissions/linux/LinuxPermissionProbe.h"
#include "permissions/linux/PkexecRuleInstaller.h"

namespace fs = std::filesystem;

namespace {

class FakeProbe final : public PermissionProbe {
 public:
  PermissionAnswer typing() override {
    ++reads;
    return {typingOk, typingOk ? "" : "no XTest"};
  }
  int deviceAccess(std::string* note) override {
    *note = device == 0 ? "" : "rule missing";
    return device;
  }
  PermissionAnswer screenCapture() override { return {screenOk, ""}; }
  bool typingOk = true;
  int device = 1;
  bool screenOk = true;
  int reads = 0;
};

class FakeFixer final : public PermissionFixer {
 public:
  std::string deviceRuleCommand() const override { return "sudo tee rule"; }
  bool installDeviceRule(std::string* why) override {
    ++runs;
    if (!ok) *why = "未获得管理员授权";
    return ok;
  }
  bool ok = true;
  int runs = 0;
};

class RecordingView final : public PremissionView {
 public:
  void setRowState(int row, bool granted, const std::string& note) override {
    state[static_cast<std::size_t>(row)] = granted ? "done" : "add: " + note;
  }
  void selectRow(int row) override { selected.push_back(row); }
  void showFix(const std::string& text) override { fix = text; }
  void show() override { shown = 1; }
  void hide() override { shown = 0; }
  bool isShowing() const override { return shown > 0; }
  std::array<std::string, 3> state;
  std::vector<int> selected;
  std::string fix;
  int shown = 0;
};

class Permissions : public ::testing::Test {
 protected:
  testsupport::CoreFixture core_;
  FakeProbe probe_;
  FakeFixer fixer_;
  RecordingView view_;
  PremissionManagerController controller_{core_.loop, core_.loop.queueFactory(), probe_, fixer_};
};

TEST_F(Permissions, RowsFollowTheTestsEveryTwoSecondsWhileTheWindowShows) {
  controller_.init(&view_);
  EXPECT_EQ(view_.selected, std::vector<int>{0});
  core_.loop.advance(10 * PremissionManagerController::kRefreshMs);
  EXPECT_EQ(probe_.reads, 0);  // hidden: nothing is read
  controller_.show();
  core_.loop.runUntilIdle();
  EXPECT_EQ(view_.state, (std::array<std::string, 3>{"done", "add: rule missing", "done"}));
  // Granted elsewhere while the window is open: the row flips at the next tick by itself.
  probe_.device = 0;
  probe_.screenOk = false;
  core_.loop.advance(PremissionManagerController::kRefreshMs - 1);
  EXPECT_EQ(view_.state[1], "add: rule missing");
  core_.loop.advance(1);
  EXPECT_EQ(view_.state, (std::array<std::string, 3>{"done", "done", "add: "}));
  // Undecided (the rule is there, udev has not applied it yet) still offers the fix.
  probe_.device = 2;
  core_.loop.advance(PremissionManagerController::kRefreshMs);
  EXPECT_EQ(view_.state[1], "add: rule missing");
  // A second show starts no second timer; hiding the window ends it; destroy too.
  controller_.show();
  int before = probe_.reads;
  core_.loop.advance(PremissionManagerController::kRefreshMs);
  EXPECT_EQ(probe_.reads, before + 1);
  view_.hide();
  core_.loop.advance(10 * PremissionManagerController::kRefreshMs);
  EXPECT_EQ(probe_.reads, before + 1);
  controller_.show();
  before = probe_.reads;
  core_.loop.advance(PremissionManagerController::kRefreshMs);
  EXPECT_EQ(probe_.reads, before + 2);  // at once, then after 2 s
  controller_.destroy();
  core_.loop.advance(10 * PremissionManagerController::kRefreshMs);
  EXPECT_EQ(probe_.reads, before + 2);
}

TEST_F(Permissions, AllGrantedNeedsAllThree) {
  struct Case {
    bool typing;
    int device;
    bool screen;
    bool all;
  };
  for (const Case& c :
       {Case{true, 0, true, true}, Case{false, 0, true, false}, Case{true, 1, true, false},
        Case{true, 2, true, false}, Case{true, 0, false, false}}) {
    probe_.typingOk = c.typing;
    probe_.device = c.device;
    probe_.screenOk = c.screen;
    EXPECT_EQ(controller_.allGranted(), c.all) << c.typing << c.device << c.screen;
  }
}

TEST_F(Permissions, ButtonsSelectRowsAndAddExplainsOrFixes) {
  controller_.init(&view_);
  controller_.show();
  core_.loop.runUntilIdle();
  controller_.buttonAction(3);  // the device row itself: select only
  controller_.buttonAction(5);
  EXPECT_EQ(view_.selected, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fixer_.runs, 0);
  controller_.buttonAction(0);  // typing cannot be granted by a program: say what to do
  EXPECT_NE(view_.fix.find("X11"), std::string::npos);
  EXPECT_EQ(controller_.selectedRow(), 0);
  controller_.buttonAction(4);
  EXPECT_NE(view_.fix.find("X11"), std::string::npos);
  controller_.buttonAction(99);
  controller_.buttonAction(-1);
  EXPECT_EQ(controller_.selectedRow(), 2);

  // The device fix runs off the main loop once, however often it is pressed.
  fixer_.ok = false;
  controller_.buttonAction(2);
  controller_.buttonAction(2);
  EXPECT_TRUE(controller_.fixRunning());
  EXPECT_NE(view_.fix.find("sudo tee rule"), std::string::npos);
  core_.loop.runUntilIdle();
  EXPECT_EQ(fixer_.runs, 1);
  EXPECT_FALSE(controller_.fixRunning());
  EXPECT_NE(view_.fix.find("未获得管理员授权"), std::string::npos);
  EXPECT_NE(view_.fix.find("sudo tee rule"), std::string::npos);  // the way by hand
  // Done: the row shows the truth at once.
  fixer_.ok = true;
  controller_.buttonAction(2);
  probe_.device = 0;
  core_.loop.runUntilIdle();
  EXPECT_EQ(fixer_.runs, 2);
  EXPECT_EQ(view_.state[1], "done");
  EXPECT_NE(view_.fix.find("已安装"), std::string::npos);
}

// A folder standing for "/": rule folders, sysfs and /dev.
class SystemRoot {
 public:
  void installRule(const std::string& folder = "/usr/lib/udev/rules.d") {
    fs::create_directories(dir.path().string() + folder);
    std::ofstream(dir.path().string() + folder + "/70-tessaly.rules") << "# rule\n";
  }
  void plug(const std::string& node, const std::string& hidId, bool nodeExists) {
    const fs::path device = dir.path() / "sys/class/hidraw" / node / "device";
    fs::create_directories(device);
    std::ofstream(device / "uevent") << "DRIVER=hid-generic\nHID_ID=" << hidId << "\nHID_NAME=x\n";
    fs::create_directories(dir.path() / "dev");
    if (nodeExists) std::ofstream(dir.path() / "dev" / node) << "";
  }
  testsupport::TempDir dir;
};

TEST(LinuxDeviceAccess, TheRuleAndEveryMatchingNodeDecide) {
  SystemRoot root;
  LinuxPermissionProbe probe(root.dir.path().string());
  std::string note;
  EXPECT_EQ(probe.deviceAccess(&note), 1);
  EXPECT_NE(note.find("70-tessaly.rules"), std::string::npos);
  // Another device without a readable node does not matter; ours does.
  root.plug("hidraw0", "0003:0000046D:0000C52B", false);
  root.plug("hidraw3", "0003:0000248a:00008100", false);
  for (const char* folder : {"/etc/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
    SystemRoot other;
    other.installRule(folder);
    EXPECT_EQ(LinuxPermissionProbe(other.dir.path().string()).deviceAccess(&note), 0) << folder;
  }
  root.installRule();
  EXPECT_EQ(probe.deviceAccess(&note), 2);
  EXPECT_NE(note.find("/dev/hidraw3"), std::string::npos) << note;
  root.plug("hidraw3", "0003:0000248A:00008100", true);
  EXPECT_EQ(probe.deviceAccess(&note), 0) << note;
  EXPECT_EQ(note, "");
}

TEST(PkexecRuleInstaller, TheCommandInstallsThePackagedRule) {
  PkexecRuleInstaller installer("/tmp");
  const std::string command = installer.deviceRuleCommand();
  EXPECT_EQ(command.rfind("sudo tee /etc/udev/rules.d/70-tessaly.rules > /dev/null <<'EOF'\n", 0),
            0u);
  EXPECT_NE(command.find(PkexecRuleInstaller::ruleText()), std::string::npos);
  EXPECT_NE(command.find("udevadm trigger --subsystem-match=hidraw"), std::string::npos);
  std::ifstream packaged(TESSALY_SOURCE_DIR "/packaging/udev/70-tessaly.rules");
  std::stringstream text;
  text << packaged.rdbuf();
  EXPECT_EQ(text.str(), PkexecRuleInstaller::ruleText());
  // Never the group that opens every input device.
  EXPECT_EQ(command.find("usermod"), std::string::npos);
  EXPECT_EQ(text.str().find("GROUP=\"input\""), std::string::npos);
}

}  // namespace
