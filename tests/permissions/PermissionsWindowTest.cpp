// The permissions window with the Linux tests on a folder standing for the system's root: the
// device row turns from "添加" to the done mark when the rule file appears there, at the next
// refresh, without the user doing anything.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "permissions/PremissionManagerController.h"
#include "permissions/linux/LinuxPermissionProbe.h"
#include "permissions/ui/PremissionWindow.h"

namespace {

class NoFixer final : public PermissionFixer {
 public:
  std::string deviceRuleCommand() const override { return "sudo tee /etc/udev/rules.d/x"; }
  bool installDeviceRule(std::string* why) override {
    *why = "not here";
    return false;
  }
};

TEST(PermissionsWindow, TheDeviceRowFlipsWhenTheRuleAppears) {
  testsupport::qtApp();
  testsupport::CoreFixture core;
  testsupport::TempDir root;
  LinuxPermissionProbe probe(root.path().string());
  NoFixer fixer;
  PremissionManagerController controller(core.loop, core.loop.queueFactory(), probe, fixer);
  PremissionWindow window([&](int tag) { controller.buttonAction(tag); });
  controller.init(&window);
  controller.show();
  core.loop.runUntilIdle();
  QWidget* w = window.window();
  auto* add = w->findChild<QPushButton*>("premissionAdd1");
  auto* done = w->findChild<QLabel*>("premissionDone1");
  EXPECT_FALSE(add->isHidden());
  EXPECT_TRUE(done->isHidden());
  EXPECT_NE(w->findChild<QLabel*>("premissionNote1")->text().indexOf("70-tessaly.rules"), -1);

  std::filesystem::create_directories(root.path() / "etc/udev/rules.d");
  std::ofstream(root.path() / "etc/udev/rules.d/70-tessaly.rules") << "# rule\n";
  core.loop.advance(PremissionManagerController::kRefreshMs);
  EXPECT_TRUE(add->isHidden());
  EXPECT_FALSE(done->isHidden());
  EXPECT_TRUE(w->findChild<QLabel*>("premissionNote1")->isHidden());

  // Clicking "添加" of the device row shows how to do it by hand when the fix is refused.
  testsupport::click(w->findChild<QPushButton*>("premissionAdd0"));
  EXPECT_NE(w->findChild<QLabel*>("premissionFix")->text().indexOf("X11"), -1);
  testsupport::click(w->findChild<QWidget*>("premissionRow2"));
  EXPECT_EQ(controller.selectedRow(), 2);
  if (const char* folder = std::getenv("TESSALY_SCREENSHOTS")) {
    controller.buttonAction(0);
    w->grab().save(QString(folder) + "/permissions.png");
  }
}

}  // namespace
