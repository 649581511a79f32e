/*
 * Drives the real cut page widget against a core fixture with a manual loop. It counts
 * "device_num_change" requests to check the polling schedule, feeds device names through
 * showDevices, checks the tabs, hints and placeholder, and confirms polling stops once the view is
 * cancelled.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "capture/ui/QvCutView.h"

namespace {

std::size_t polls(const testsupport::CoreFixture& core) {
  std::size_t n = 0;
  for (const std::string& name : core.names()) n += name == "device_num_change" ? 1 : 0;
  return n;
}

TEST(CutPageView, PollsForDevicesAndShowsTabsAndHintsOrThePlaceholder) {
  testsupport::qtApp();
  testsupport::CoreFixture core;
  auto* page = new QvCutView(core.center, core.loop);
  page->resize(560, 448);
  core.loop.runUntilIdle();
  EXPECT_EQ(polls(core), 1u);  // at once
  // The loop is advanced by 300 × 1000, the five minutes the check below expects.
  core.loop.advance(300 * 1000);
  EXPECT_EQ(polls(core), 2u);  // and every five minutes

  page->show();
  EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("noDeviceText"))->isVisible());
  page->showDevices({std::string("Tessaly A5 AI"), std::string("Tessaly M2 Pro")});
  EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("noDeviceText"))->isVisible());
  auto* second = page->findChild<QPushButton*>(QStringLiteral("cutTab1"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), QStringLiteral("M2 Pro"));
  testsupport::click(second);
  EXPECT_EQ(page->content().selected, 1u);
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("cutHint2"))->text(),
            QStringLiteral("·  按下 'Ctrl + Alt + X' 快捷键 ，启动截图功能"));
  if (const char* out = std::getenv("TESSALY_SCREENSHOT_DIR"))
    page->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/cut-page.png"));

  // After cancelView, ten more minutes pass with no new request; the page has no parent, so the
  // test deletes it itself.
  page->cancelView();  // gone: no more polls
  core.loop.advance(600 * 1000);
  EXPECT_EQ(polls(core), 2u);
  delete page;
}

}  // namespace
