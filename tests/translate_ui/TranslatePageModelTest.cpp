// The translation page's model without a window: what each control shows for the stored values,
// what each click stores and logs, the drop-down list's timing and the 5-second device query.
#include <gtest/gtest.h>

#include <map>

#include "CoreFixture.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "translate/page/TranslatePageModel.h"

namespace {

using Logs = std::vector<std::pair<int64_t, std::string>>;

// FakePage keeps the last value each view call received. The optional fields stay empty until the
// model calls their setter, so a test can tell "never pushed" apart from "pushed false".
struct FakePage : TranslatePageView {
  void setModeOn(bool on) override { modeOn = on; }
  void setModeVisible(bool v) override { modeVisible = v; }
  void setDropDownText(int tag, const std::string& name) override { names[tag] = name; }
  void setChToEn(bool on) override { chToEn = on; }
  // Only the tag is cleared on close, so rows keep the last opened list and the test can still
  // read a row's name after selecting it.
  void openDropDownList(int tag, const std::vector<std::string>& r) override {
    openTag = tag;
    rows = r;
  }
  void closeDropDownList() override { openTag.reset(); }

  std::optional<bool> modeOn, modeVisible, chToEn;
  std::map<int, std::string> names;
  std::optional<int> openTag;
  std::vector<std::string> rows;
};

// Members are built in declaration order: dir must exist before config takes its file, and core,
// config and page must all exist before the model, which holds references to them.
class TranslatePageTest : public testing::Test {
 protected:
  TranslatePageTest()
      : config(dir.file("settings.json")), model(config, core.center, core.loop, page) {}

  // Running the loop until idle first lets logs posted as queued work arrive. Clearing core.posted
  // afterwards makes the next call return only entries produced after this one.
  Logs takeLogs() {
    core.loop.runUntilIdle();
    Logs out;
    for (const auto& log : core.logs()) out.emplace_back(log.type, log.message);
    core.posted.clear();
    return out;
  }
  // Recounts the whole name history on every call, so the result is the total number of device
  // queries sent since the fixture was built.
  std::size_t queries() {
    std::size_t n = 0;
    for (const auto& each : core.names()) n += each == "query_a5_a5b_a5p" ? 1 : 0;
    return n;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  FakePage page;
  TranslatePageModel model;
};

// With no stored keys, setData pushes every control once: the mode off, the four fallback names
// for tags 0 to 3, and the direction switch on.
TEST_F(TranslatePageTest, EmptyStoreShowsTheNamesTheClientsFallBackTo) {
  model.setData();
  EXPECT_EQ(page.modeOn, false);
  EXPECT_EQ(page.names,
            (std::map<int, std::string>{{0, "中文"}, {1, "英语"}, {2, "自动检测"}, {3, "英语"}}));
  // Absent means automatic direction, as select-text translation reads it.
  EXPECT_EQ(page.chToEn, true);
}

// Each case writes all six keys before a single setData, and every tag is written each time, so
// the whole name map is replaced per case. The trace shows the asr value to tell the cases apart.
TEST_F(TranslatePageTest, StoredValuesAreShown) {
  struct Case {
    const char* type;
    const char* chToEn;
    const char* asr;
    const char* tra;
    const char* hcAsr;
    const char* hcTra;
    bool modeOn;
    bool chToEnOn;
    std::map<int, std::string> names;
  };
  const Case cases[] = {
      {"1",
       "0",
       "4",
       "198",
       "2",
       "18",
       true,
       false,
       {{0, "粤语"}, {1, "爪哇语"}, {2, "英语"}, {3, "土耳其语"}}},
      {"0",
       "1",
       "1",
       "0",
       "0",
       "164",
       false,
       true,
       {{0, "英语"}, {1, "中文简体"}, {2, "自动检测"}, {3, "土库曼语"}}},
      // Hand-edited values out of range or not numbers: the fallback row's name, as the clients.
      {"2",
       "x",
       "9",
       "199",
       "-1",
       "abc",
       false,
       false,
       {{0, "中文"}, {1, "英语"}, {2, "自动检测"}, {3, "中文简体"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asr);
    config.setConfig("type", c.type);
    config.setConfig("ch_to_en", c.chToEn);
    config.setConfig("asrLan_tra", c.asr);
    config.setConfig("traLan", c.tra);
    config.setConfig("asrLan_hc", c.hcAsr);
    config.setConfig("traLan_hc", c.hcTra);
    model.setData();
    // The cases show that only "1" turns the mode on and only "1" or an absent key turns the
    // direction on. "0", "x" and "2" all read as off.
    EXPECT_EQ(page.modeOn, c.modeOn);
    EXPECT_EQ(page.chToEn, c.chToEnOn);
    EXPECT_EQ(page.names, c.names);
  }
}

// Clearing page.modeOn before the second click shows that clicking while already on pushes nothing
// to the view, writes no log and leaves the stored "1" alone.
TEST_F(TranslatePageTest, ModeSwitchOnlyTurnsOn) {
  config.setConfig("type", "0");
  model.imageClick();
  EXPECT_EQ(config.getConfig("type"), "1");
  EXPECT_EQ(page.modeOn, true);
  EXPECT_EQ(takeLogs(), (Logs{{1, "语音键切换到翻译模式"}}));
  page.modeOn.reset();
  model.imageClick();
  EXPECT_EQ(config.getConfig("type"), "1");
  EXPECT_FALSE(page.modeOn);
  EXPECT_EQ(takeLogs(), Logs{});
}

// An absent key reads as on, so the first toggle stores "0". Both toggles log with type 9, in
// click order.
TEST_F(TranslatePageTest, ChineseEnglishSwitchFirstClickFromAbsentTurnsItOff) {
  model.changeCHTranEN();
  EXPECT_EQ(config.getConfig("ch_to_en"), "0");
  EXPECT_EQ(page.chToEn, false);
  model.changeCHTranEN();
  EXPECT_EQ(config.getConfig("ch_to_en"), "1");
  EXPECT_EQ(page.chToEn, true);
  EXPECT_EQ(takeLogs(), (Logs{{9, "关闭中英互译"}, {9, "打开中英互译"}}));
}

// Setting ch_to_en to "0" first is needed, because tags 2 and 3 open no list while the direction
// is automatic. Each list opens 300 ms after the click, the chosen name is read from the opened
// rows, and the list closes 200 ms after the selection.
TEST_F(TranslatePageTest, ChoosingARowStoresItsIndexAndShowsItsName) {
  struct Case {
    int tag;
    int64_t index;
    const char* key;
    const char* log;
  };
  const Case cases[] = {
      {0, 4, "asrLan_tra", "切换翻译模式识别语种 粤语"},
      {1, 198, "traLan", "切换翻译语种  爪哇语"},
      {2, 2, "asrLan_hc", "切换划词翻译识别语种  英语"},
      {3, 18, "traLan_hc", "切换划词翻译翻译语种  土耳其语"},
  };
  config.setConfig("ch_to_en", "0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    model.dropDownClick(c.tag);
    core.loop.advance(300);
    ASSERT_EQ(page.openTag, c.tag);
    const std::string name = page.rows.at(static_cast<std::size_t>(c.index));
    model.dropDownSelect(c.index, name, c.tag);
    EXPECT_EQ(config.getConfig(c.key), std::to_string(c.index));
    EXPECT_EQ(page.names[c.tag], name);
    EXPECT_EQ(takeLogs(), (Logs{{9, c.log}}));
    core.loop.advance(200);
    EXPECT_FALSE(page.openTag);
    EXPECT_FALSE(model.isListOpen());
  }
  // A row the list does not have stores nothing.
  model.dropDownSelect(5, "?", 0);
  model.dropDownSelect(0, "?", 7);
  // Index 5 on tag 0 and tag 7, which is none of tags 0 to 3, both leave the value stored earlier,
  // "4", untouched and log nothing.
  EXPECT_EQ(config.getConfig("asrLan_tra"), "4");
  EXPECT_EQ(takeLogs(), Logs{});
}

// A click schedules the open 300 ms later. Here the second click restarts the wait, so nothing
// shows at 299 + 299 ms and tag 1 opens one millisecond later with its 199 rows.
TEST_F(TranslatePageTest, ListOpensAfterADelayAndAClickWhileOpenClosesIt) {
  model.dropDownClick(0);
  core.loop.advance(299);
  EXPECT_FALSE(page.openTag);
  model.dropDownClick(1);  // replaces the pending one
  core.loop.advance(299);
  EXPECT_FALSE(page.openTag);
  core.loop.advance(1);
  EXPECT_EQ(page.openTag, 1);
  EXPECT_EQ(page.rows.size(), 199u);
  model.dropDownClick(0);  // any drop-down closes the open list, and opens nothing
  EXPECT_FALSE(page.openTag);
  // Advancing a full second shows the closing click scheduled no reopening.
  core.loop.advance(1000);
  EXPECT_FALSE(page.openTag);
}

// While ch_to_en is absent, clicks on tags 2 and 3 schedule nothing at all. One toggle stores "0",
// after which tag 2 opens with three rows.
TEST_F(TranslatePageTest, SelectTextListsStayClosedWhileTheDirectionIsAutomatic) {
  model.dropDownClick(2);
  model.dropDownClick(3);
  core.loop.advance(1000);
  EXPECT_FALSE(page.openTag);
  model.changeCHTranEN();
  model.dropDownClick(2);
  core.loop.advance(300);
  EXPECT_EQ(page.openTag, 2);
  EXPECT_EQ(page.rows, (std::vector<std::string>{"自动检测", "中文", "英语"}));
}

// start queries at once when the loop runs. The next query comes exactly 5000 ms later: 4999 ms
// gives none and 1 ms more gives one. After cancelView, 20 s pass with no further query.
TEST_F(TranslatePageTest, AsksForTheDeviceAtOnceAndEveryFiveSecondsUntilLeft) {
  model.start();
  core.loop.runUntilIdle();
  EXPECT_EQ(queries(), 1u);
  core.loop.advance(4999);
  EXPECT_EQ(queries(), 1u);
  core.loop.advance(1);
  EXPECT_EQ(queries(), 2u);
  model.refreshData(false);
  EXPECT_EQ(page.modeVisible, false);
  model.refreshData(true);
  EXPECT_EQ(page.modeVisible, true);
  model.cancelView();
  core.loop.advance(20000);
  EXPECT_EQ(queries(), 2u);
}

}  // namespace
