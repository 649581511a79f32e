// The typing page offscreen: every caption and control, what the controls show for the stored
// settings, clicks that write the store, the pop-up lists, and that it all fits the page area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "session/ui/QvInputView.h"

using testsupport::click;

namespace {

class InputViewTest : public testing::Test {
 protected:
  // qtApp runs before any widget is made, since Qt widgets need an application object.
  InputViewTest() : config(dir.file("settings.json")) { testsupport::qtApp(); }

  // A page as the main window makes it: 616 × 448, built by initView.
  std::unique_ptr<QvInputView> openPage() {
    // Each call builds a new page from the store as it is then; LanguageAndEffectListsChooseARow
    // uses a second page to see a reopened one.
    auto page = std::make_unique<QvInputView>(config, core.center);
    page->resize(616, 448);
    page->initView();
    page->show();
    return page;
  }
  template <typename T>
  static T* find(QWidget* page, const char* name) {
    T* widget = page->findChild<T*>(name);
    // A missing name records a non-fatal failure naming the widget; the pointer is still returned.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Returns every log message so far without clearing, so later calls include the earlier logs.
  std::vector<std::string> logs() {
    core.loop.runUntilIdle();
    std::vector<std::string> out;
    for (const auto& log : core.logs()) out.push_back(log.message);
    return out;
  }
  // Counts every post of name so far and, like logs, clears nothing.
  std::size_t posts(const std::string& name) {
    core.loop.runUntilIdle();
    std::size_t n = 0;
    for (const auto& each : core.names()) n += each == name ? 1 : 0;
    return n;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  // Declared after dir because it opens its file there.
  QvConfig config;
};

}  // namespace

TEST_F(InputViewTest, ShowsEverySectionAndCaption) {
  auto page = openPage();
  QStringList texts;
  // Both labels and buttons are searched, so a caption counts wherever it sits.
  for (QLabel* label : page->findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) texts << button->text();
  for (const char* caption :
       {"打字模式", "识别语种", "语音输入设置", "长按模式", "短按模式", "打字设置", "去除标点",
        "打完字后模拟回车键", "中文打字采用自动修正模式", "打字图标设置", "图标+文字", "音量条",
        "打字效果设置"}) {
    // Each caption must appear at least once; other texts are allowed.
    EXPECT_TRUE(texts.contains(caption)) << caption;
  }
}

TEST_F(InputViewTest, FreshInstallationShowsTheDefaults) {
  auto page = openPage();
  // Widgets are found by object name, so renaming one in the view breaks these lookups.
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "asrOpenSwitch")->isOn());
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "asrOpenSwitch")->isHidden());
  EXPECT_EQ(find<QPushButton>(page.get(), "asrLan")->text(), "中文");
  EXPECT_TRUE(find<QRadioButton>(page.get(), "longClickBtn")->isChecked());
  EXPECT_FALSE(find<QRadioButton>(page.get(), "shortClickBtn")->isChecked());
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "punSwitch")->isOn());
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "enterSwitch")->isOn());
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "corrSwitch")->isOn());
  EXPECT_FALSE(find<QRadioButton>(page.get(), "IconAndVolumeBtn")->isChecked());
  // With wave_mode absent, the volume bar is chosen rather than icon plus text.
  EXPECT_TRUE(find<QRadioButton>(page.get(), "volumeBtn")->isChecked());
  EXPECT_EQ(find<QPushButton>(page.get(), "effect")->text(), "动感修正打字");
}

TEST_F(InputViewTest, StoredSettingsShow) {
  const std::pair<const char*, const char*> stored[] = {
      {"type", "2"},       {"asrLan", "1"},       {"audio_input_type", "1"},
      {"remove_pun", "1"}, {"dynamic_corr", "0"}, {"simulate_return", "1"},
      {"wave_mode", "0"},  {"typing_mode", "1"},
  };
  // Stored before openPage, since the page reads the store while it is built. "type" "2" shows the
  // voice-key switch off, and asrLan "1" shows 英语.
  for (const auto& [key, value] : stored) config.setConfig(key, value);
  auto page = openPage();
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "asrOpenSwitch")->isOn());
  EXPECT_EQ(find<QPushButton>(page.get(), "asrLan")->text(), "英语");
  EXPECT_TRUE(find<QRadioButton>(page.get(), "shortClickBtn")->isChecked());
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "punSwitch")->isOn());
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "enterSwitch")->isOn());
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "corrSwitch")->isOn());
  EXPECT_TRUE(find<QRadioButton>(page.get(), "IconAndVolumeBtn")->isChecked());
  EXPECT_EQ(find<QPushButton>(page.get(), "effect")->text(), "整句输入打字");
}

TEST_F(InputViewTest, ClickingTheSwitchesWritesAndLogs) {
  auto page = openPage();
  // Each click flips its switch from the default, and the logs come in click order.
  click(find<QvImageSwitch>(page.get(), "punSwitch"));
  click(find<QvImageSwitch>(page.get(), "enterSwitch"));
  click(find<QvImageSwitch>(page.get(), "corrSwitch"));
  EXPECT_EQ(config.getConfig("remove_pun"), "1");
  EXPECT_EQ(config.getConfig("simulate_return"), "1");
  EXPECT_EQ(config.getConfig("dynamic_corr"), "0");
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "punSwitch")->isOn());
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "enterSwitch")->isOn());
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "corrSwitch")->isOn());
  EXPECT_EQ(logs(), (std::vector<std::string>{"开启 去除标点", "开启 打完字后模拟回车键",
                                              "关闭 中文打字采用自动修正模式"}));
  // The voice-key switch shows on for an absent "type"; a click stores "0", a second one nothing.
  click(find<QvImageSwitch>(page.get(), "asrOpenSwitch"));
  // The second click finds "0" stored and does nothing. The switch stays on and one log is added,
  // so three earlier logs plus one make four.
  click(find<QvImageSwitch>(page.get(), "asrOpenSwitch"));
  EXPECT_EQ(config.getConfig("type"), "0");
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "asrOpenSwitch")->isOn());
  EXPECT_EQ(logs().size(), 4u);
  EXPECT_EQ(logs().back(), "语音键切换到打字模式");
}

TEST_F(InputViewTest, ShortPressPostsTheChangeOnce) {
  auto page = openPage();
  auto* shortPress = find<QRadioButton>(page.get(), "shortClickBtn");
  click(shortPress, QPointF(8, shortPress->height() / 2.0));  // on the round indicator
  // Choosing short press stores "1" and posts input_type_change once.
  EXPECT_EQ(config.getConfig("audio_input_type"), "1");
  EXPECT_EQ(posts("input_type_change"), 1u);
  EXPECT_TRUE(shortPress->isChecked());
  EXPECT_FALSE(find<QRadioButton>(page.get(), "longClickBtn")->isChecked());
  // The icon-and-text choice writes wave_mode but posts no change, so the count stays at one.
  click(find<QRadioButton>(page.get(), "IconAndVolumeBtn"), QPointF(8, 10));
  EXPECT_EQ(config.getConfig("wave_mode"), "0");
  EXPECT_EQ(posts("input_type_change"), 1u);
  EXPECT_EQ(logs(), (std::vector<std::string>{"语音输入设置  短按模式", "打字图标设置 图标+文字"}));
}

TEST_F(InputViewTest, LanguageAndEffectListsChooseARow) {
  auto page = openPage();
  // The button opens the language list, a pop-up with five rows.
  click(find<QPushButton>(page.get(), "asrLan"));
  auto* languages = find<QvDropdownSelectView>(page.get(), "asrDropView");
  ASSERT_TRUE(languages->isVisible());
  ASSERT_EQ(languages->list()->count(), 5);
  // Choosing row 4 hides the list, stores "4" and sets the button to that row's name.
  languages->choose(4);
  EXPECT_FALSE(languages->isVisible());
  EXPECT_EQ(find<QPushButton>(page.get(), "asrLan")->text(), "粤语");
  EXPECT_EQ(config.getConfig("asrLan"), "4");

  click(find<QPushButton>(page.get(), "effect"));
  auto* effects = find<QvDropdownSelectView>(page.get(), "effectDropView");
  ASSERT_TRUE(effects->isVisible());
  ASSERT_EQ(effects->list()->count(), 2);
  EXPECT_EQ(effects->list()->item(1)->text(), "整句输入打字");
  // Row 0 stores "0", yet the button shows 动态修正打字 instead of the row text.
  effects->choose(0);
  EXPECT_EQ(find<QPushButton>(page.get(), "effect")->text(), "动态修正打字");
  EXPECT_EQ(config.getConfig("typing_mode"), "0");
  EXPECT_EQ(logs(), (std::vector<std::string>{"切换识别语种 粤语", "开启 动态修正打字"}));

  // A page built again reads typing_mode "0" and shows the row text 动感修正打字.
  auto reopened = openPage();
  EXPECT_EQ(find<QPushButton>(reopened.get(), "effect")->text(), "动感修正打字");
}

TEST_F(InputViewTest, RefreshHidesAndShowsTheVoiceKeyRow) {
  auto page = openPage();
  // refreshA5 hides or shows the voice-key switch according to its argument.
  page->refreshA5(false);
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "asrOpenSwitch")->isHidden());
  page->refreshA5(true);
  EXPECT_FALSE(find<QvImageSwitch>(page.get(), "asrOpenSwitch")->isHidden());
  page->cancelView();  // holds nothing to stop
}

TEST_F(InputViewTest, EverythingFitsThePageArea) {
  auto page = openPage();
  // The layout's minimum size must fit the 616 × 448 area that openPage gives.
  const QSize hint = page->minimumSizeHint();
  EXPECT_LE(hint.width(), 616);
  EXPECT_LE(hint.height(), 448);
  // Processing events lets the shown page lay out its children before their geometry is read.
  QApplication::processEvents();
  const QRect area = page->rect();
  for (QWidget* child : page->findChildren<QWidget*>()) {
    // Hidden widgets and separate windows are skipped; only visible widgets placed inside the page
    // are checked.
    if (!child->isVisible() || child->isWindow()) continue;
    // Each child's box is mapped into page coordinates, so nested widgets are compared against the
    // page rect.
    const QRect box(child->mapTo(page.get(), QPoint(0, 0)), child->size());
    EXPECT_TRUE(area.contains(box))
        << child->metaObject()->className() << " " << child->objectName().toStdString() << " at "
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  }
}
