// The AI page: its model on virtual time (device poll, tabs, hints, the button's way to the
// controller), and the Qt page offscreen. TESSALY_SCREENSHOTS=<folder> saves its pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "ai/AIPageModel.h"
#include "ai/ui/QvNavView.h"
#include "ai/ui/ZentikDownloadWindow.h"

namespace {

using Models = std::vector<std::optional<std::string>>;

// Tabs are recorded as text: empty when hidden, in brackets when selected, otherwise the plain
// title.
struct FakePage : AIPageView {
  void setNoDevice(bool n) override { noDevice = n; }
  void setTab(int i, const std::string& title, bool visible, bool selected) override {
    // at() throws for any tab index outside the eight slots.
    tabs.at(static_cast<std::size_t>(i)) = visible ? (selected ? "[" + title + "]" : title) : "";
  }
  void setHints(const std::array<std::string, 4>& l) override { lines = l; }
  void setPicture(const std::string& image) override { picture = image; }

  // These are optionals, so a test can tell "never set" apart from a set value.
  std::optional<bool> noDevice;
  std::array<std::string, 8> tabs;
  std::array<std::string, 4> lines;
  std::optional<std::string> picture;
};

class AIPageModelTest : public testing::Test {
 protected:
  // Counts the "device_num_change" notifications in the fixture's record; the tests below treat
  // each one as one device poll.
  std::size_t polls() const {
    std::size_t n = 0;
    for (const auto& name : core.names()) n += name == "device_num_change";
    return n;
  }

  testsupport::CoreFixture core;
  FakePage page;
  int checks = 0;
  // The callback stands for the controller's device check and counts how often the model asks for
  // it.
  AIPageModel model{core.center, core.loop, page, [this] { ++checks; }};
};

TEST_F(AIPageModelTest, AsksForTheDevicesAtOnceAndEvery300SecondsUntilLeft) {
  model.start();
  core.loop.runUntilIdle();
  EXPECT_EQ(polls(), 1u);
  EXPECT_EQ(page.lines, AIPageModel::initialHints());
  // At 299999 ms there is still one poll; the second comes at exactly 300000 ms.
  core.loop.advance(299999);
  EXPECT_EQ(polls(), 1u);
  core.loop.advance(1);
  EXPECT_EQ(polls(), 2u);
  // Starting again while running does not add a second timer, so the next 300000 ms bring one
  // poll.
  model.start();  // shown again: still one poll
  core.loop.advance(300000);
  EXPECT_EQ(polls(), 3u);
  // After leaving the page, 900000 ms bring no polls.
  model.cancelView();
  core.loop.advance(900000);
  EXPECT_EQ(polls(), 3u);
}

TEST_F(AIPageModelTest, TabsFollowTheDevicesAndTheSelectionStaysInTheList) {
  // The tab title drops the first word of the model name, so "Quorvel C4 AI" becomes "C4 AI".
  model.refreshData({"Quorvel C4 AI", "Tessaly A5 AI"});
  EXPECT_EQ(page.noDevice, false);
  model.deviceClick(1);
  EXPECT_EQ(page.tabs[0], "C4 AI");
  EXPECT_EQ(page.tabs[1], "[A5 AI]");
  EXPECT_EQ(page.picture, AIPageModel::kPicture);
  EXPECT_EQ(page.lines, (std::array<std::string, 4>{"单击 'AI键' ，进入Zentik",
                                                    "·  长按 'AI键' ，开启AI互动对话", "", ""}));
  // The selected index 1 no longer exists after the list shrinks, so the selection falls back to
  // 0.
  model.refreshData({"Quorvel C4 AI"});
  EXPECT_EQ(model.select(), 0);
  EXPECT_EQ(page.tabs[0], "[C4 AI]");
  EXPECT_EQ(page.tabs[1], "");
  EXPECT_EQ(page.picture, "") << "the C4 AI has the hints but no picture";
  model.refreshData({});
  EXPECT_EQ(page.noDevice, true);
  EXPECT_EQ(page.tabs[0], "");
}

TEST_F(AIPageModelTest, ClicksOutsideTheTabsOrOnTheSelectedOneChangeNothing) {
  // Nine entries but only eight tab slots. The unannounced entry and the unknown "X" get no tab,
  // and the last visible tab is at index 7.
  Models nine(9, std::string("Quorvel A5 Pro"));
  nine[2] = std::nullopt;  // not announced yet: no tab
  nine[3] = std::string("X");
  model.refreshData(nine);
  EXPECT_EQ(page.tabs[2], "");
  EXPECT_EQ(page.tabs[3], "");
  EXPECT_EQ(page.tabs[7], "A5 Pro");
  page.tabs.fill("untouched");
  // Clicking the selected tab 0 or an index outside the slots makes no setTab call, so every tab
  // keeps "untouched".
  for (int tag : {0, -1, 8, 99}) model.deviceClick(tag);
  EXPECT_EQ(page.tabs[0], "untouched");
  EXPECT_EQ(model.select(), 0);
  model.deviceClick(7);
  EXPECT_EQ(model.select(), 7);
  EXPECT_EQ(page.tabs[7], "[A5 Pro]");
}

TEST_F(AIPageModelTest, TheButtonAsksTheControllerWhichOpensTheApplication) {
  // The button only asks for the check; the answer, with or without an AI device, arrives through
  // checkAIDevice, and each answer posts one ai_open_windows.
  model.openAIWindow();
  EXPECT_EQ(checks, 1);
  for (bool hasAIDevice : {false, true}) model.checkAIDevice(hasAIDevice);
  core.loop.runUntilIdle();
  std::size_t opens = 0;
  for (const auto& name : core.names()) opens += name == "ai_open_windows";
  EXPECT_EQ(opens, 2u);
  ASSERT_FALSE(core.logs().empty());
  EXPECT_EQ(core.logs().back().message, "打开 Zentik");
}

// Saves nothing unless the folder variable is set. Pending events are processed first so the grab
// shows the current layout.
void screenshot(QWidget* widget, const char* name) {
  const char* folder = std::getenv("TESSALY_SCREENSHOTS");
  if (!folder) return;
  QApplication::processEvents();
  widget->grab().save(QString("%1/%2.png").arg(folder, name));
}

TEST(AIPageViewTest, ShowsTheDevicesHintsAndTheButtonAndClicksReachTheModel) {
  testsupport::qtApp();
  testsupport::CoreFixture core;
  int checks = 0;
  QvNavView view(core.center, core.loop, [&] { ++checks; });
  view.resize(616, 448);
  view.initView();
  view.show();
  core.loop.runUntilIdle();
  // The widgets are found by object name, so renaming them in the view breaks these lookups.
  auto* noDevice = view.findChild<QLabel*>("noDeviceText");
  ASSERT_NE(noDevice, nullptr);
  EXPECT_TRUE(noDevice->isVisible());
  EXPECT_FALSE(view.findChild<QWidget*>("openAIView")->isVisible());
  screenshot(&view, "ai_page_no_device");

  // Driving the view's own model updates the widgets, as the device list does in the program.
  view.model().refreshData({"Quorvel C4 AI", "Tessaly A5 AI"});
  testsupport::click(view.findChild<QPushButton*>("deviceTab1"));
  EXPECT_EQ(view.model().select(), 1);
  EXPECT_FALSE(noDevice->isVisible());
  EXPECT_EQ(view.findChild<QPushButton*>("deviceTab1")->text(), "A5 AI");
  EXPECT_EQ(view.findChild<QLabel*>("hint2")->text(), "·  长按 'AI键' ，开启AI互动对话");
  EXPECT_FALSE(view.findChild<QLabel*>("mouseImage")->pixmap().isNull());
  screenshot(&view, "ai_page_devices");
  testsupport::click(view.findChild<QWidget*>("openAIView"));
  EXPECT_EQ(checks, 1);
  view.cancelView();
}

TEST(ZentikDownloadWindowTest, TheOfferConfirmsOnceAndProgressHidesAtTheEnd) {
  testsupport::qtApp();
  ZentikDownloadWindow window(nullptr);
  int confirmed = 0;
  window.offer("1.2.3", "Zentik-1.2.3.AppImage", "/home/u/Downloads", [&] { ++confirmed; });
  QWidget* offer = window.offerWindow();
  EXPECT_TRUE(offer->isVisible());
  EXPECT_TRUE(offer->findChild<QLabel*>("offerText")->text().contains("/home/u/Downloads"));
  screenshot(offer, "ai_download_offer");
  auto* confirm = offer->findChild<QPushButton*>("offerConfirm");
  // The confirm button's place comes from these constants. The end-to-end test clicks its centre
  // computed from the same layout.
  EXPECT_EQ(confirm->geometry(),
            QRect(ZentikDownloadWindow::kConfirmX, ZentikDownloadWindow::kButtonY,
                  ZentikDownloadWindow::kButtonWidth, ZentikDownloadWindow::kButtonHeight));
  testsupport::click(confirm);
  // A second press on the same offer does not confirm again, and the offer stays hidden.
  confirm->click();  // a second press of a stale offer
  EXPECT_EQ(confirmed, 1);
  EXPECT_FALSE(offer->isVisible());

  window.show();
  // The progress text uses the full-width percent sign; at 100 the progress window hides.
  window.download(42);
  QWidget* progress = window.progressWindow();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(progress->findChild<QLabel*>("downloadText")->text().contains("42％"));
  screenshot(progress, "ai_download_progress");
  window.download(100);
  EXPECT_FALSE(progress->isVisible());
}

}  // namespace
