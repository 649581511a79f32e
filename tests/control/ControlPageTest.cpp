// The control page offscreen: the switch against the stored voice-key mode, a click that gives
// the key to voice control once, the sample commands in their list, and that everything fits the
// page. TESSALY_SCREENSHOTS=<folder> saves a picture of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <cstdlib>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "control/page/ControlPageModel.h"
#include "control/ui/QvControlView.h"
#include "core/QvConfig.h"

namespace {

class ControlPageTest : public testing::Test {
 protected:
  ControlPageTest() : config(dir.file("settings.json")) { testsupport::qtApp(); }

  // A page as the main window makes it: 616 × 448, built by initView.
  std::unique_ptr<QvControlView> openPage() {
    auto page = std::make_unique<QvControlView>(config);
    page->resize(616, 448);
    page->initView();
    page->show();
    QApplication::processEvents();
    return page;
  }
  QvImageSwitch* modeSwitch(QWidget* page) {
    return page->findChild<QvImageSwitch*>("controlOpenSwitch");
  }
  std::vector<std::string> logs() {
    core.loop.runUntilIdle();
    std::vector<std::string> out;
    for (const auto& info : core.logs()) out.push_back(info.message);
    return out;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
};

TEST_F(ControlPageTest, SwitchTurnsVoiceControlOnOnce) {
  struct Case {
    std::optional<std::string> stored;
    bool on;
  } cases[] = {{std::nullopt, false}, {"0", false}, {"1", false}, {"2", true}};
  for (const auto& c : cases) {
    if (c.stored) config.setConfig("type", *c.stored);
    auto page = openPage();
    ASSERT_NE(modeSwitch(page.get()), nullptr);
    EXPECT_EQ(modeSwitch(page.get())->isOn(), c.on) << c.stored.value_or("absent");
  }

  config.setConfig("type", "1");
  auto page = openPage();
  testsupport::click(modeSwitch(page.get()));
  EXPECT_EQ(config.getConfig("type"), "2");
  EXPECT_TRUE(modeSwitch(page.get())->isOn());
  testsupport::click(modeSwitch(page.get()));
  EXPECT_EQ(config.getConfig("type"), "2");
  EXPECT_TRUE(modeSwitch(page.get())->isOn()) << "the switch does not turn the mode off";
  EXPECT_EQ(logs(), std::vector<std::string>{"语音键切换到智能模式"});

  // Typing chosen elsewhere: shown again, the page reads the store anew.
  config.setConfig("type", "0");
  page->initView();
  EXPECT_FALSE(modeSwitch(page.get())->isOn());
}

TEST_F(ControlPageTest, ListsTheSampleCommandsInsideThePage) {
  auto page = openPage();
  QStringList commands;
  for (QLabel* l : page->findChildren<QLabel*>("command")) commands << l->text();
  ASSERT_EQ(commands.size(), 14);
  EXPECT_EQ(commands.front(), "“我想在京东上买手机”");
  EXPECT_EQ(commands.back(), "“打开百度”");
  for (const char* name : {"pageHeading", "commandHeading", "controlNote"}) {
    auto* l = page->findChild<QLabel*>(name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_TRUE(page->rect().contains(QRect(l->mapTo(page.get(), QPoint(0, 0)), l->size())))
        << name << " lies outside the page";
  }
  EXPECT_EQ(page->findChild<QLabel*>("commandHeading")->text(), "试一试这些口令");
  // Fourteen lines do not fit: the list scrolls instead of pushing the note off the page.
  auto* list = page->findChild<QScrollArea*>("commandList");
  ASSERT_NE(list, nullptr);
  EXPECT_GT(list->widget()->sizeHint().height(), list->viewport()->height());
  if (const char* folder = std::getenv("TESSALY_SCREENSHOTS")) {
    page->grab().save(QString("%1/control-page.png").arg(folder));
  }
}

}  // namespace
