// The update prompt and the about box as views: the prompt's buttons report their tags, the
// about box shows the version and its switches set what they show.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cstdlib>

#include "QtTestApp.h"
#include "core/ui/QvImageSwitch.h"
#include "update/ui/AboutWindow.h"
#include "update/ui/QvVersionUpdateWindow.h"

namespace {

// TESSALY_SCREENSHOTS=folder keeps a picture of each view for a person to look at.
void keepPicture(QWidget* window, const char* name) {
  if (const char* folder = std::getenv("TESSALY_SCREENSHOTS")) {
    window->grab().save(QString(folder) + "/" + name + ".png");
  }
}

TEST(UpdateViews, ThePromptShowsTheMessageAndReportsEachButton) {
  testsupport::qtApp();
  std::vector<int> tags;
  QvVersionUpdateWindow prompt(nullptr, [&](int tag) { tags.push_back(tag); });
  prompt.showVersionUpdate("发现新版本 v2.10.0");
  QWidget* window = prompt.window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->findChild<QLabel*>("updateMessage")->text(), "发现新版本 v2.10.0");
  keepPicture(window, "update-prompt");
  testsupport::click(window->findChild<QPushButton*>("updateCancel"));
  testsupport::click(window->findChild<QPushButton*>("updateEnter"));
  EXPECT_EQ(tags, (std::vector<int>{0, 1}));
  prompt.hide();
  EXPECT_FALSE(window->isVisible());
}

TEST(UpdateViews, TheAboutBoxShowsTheVersionAndItsSwitchesFollowTheirSetters) {
  testsupport::qtApp();
  bool check = true;
  bool autostart = false;
  bool autostartFails = false;
  AboutWindow about(nullptr, "2.9.0",
                    {{"启动时检查新版本", [&] { return check; },
                      [&](bool on) {
                        check = on;
                        return check;
                      }},
                     {"登录桌面时启动 Tessaly", [&] { return autostart; },
                      [&](bool on) {
                        if (!autostartFails) autostart = on;
                        return autostart;
                      }}});
  about.showAboutView();
  QWidget* window = about.window();
  EXPECT_EQ(window->findChild<QLabel*>("aboutVersion")->text(), "Tessaly 2.9.0");
  auto* checkSwitch = window->findChild<QvImageSwitch*>("aboutSwitch0");
  auto* startSwitch = window->findChild<QvImageSwitch*>("aboutSwitch1");
  EXPECT_TRUE(checkSwitch->isOn());
  EXPECT_FALSE(startSwitch->isOn());
  keepPicture(window, "about-box");
  testsupport::click(checkSwitch);
  testsupport::click(startSwitch);
  EXPECT_FALSE(check);
  EXPECT_FALSE(checkSwitch->isOn());
  EXPECT_TRUE(autostart);
  EXPECT_TRUE(startSwitch->isOn());
  // A setter that fails leaves the switch showing the state in force.
  autostartFails = true;
  testsupport::click(startSwitch);
  EXPECT_TRUE(startSwitch->isOn());
  // Reopening shows what changed meanwhile (the entry removed by another tool).
  autostart = false;
  about.showAboutView();
  EXPECT_FALSE(startSwitch->isOn());
}

}  // namespace
