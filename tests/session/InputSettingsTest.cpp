// The typing page's settings without a window: what each control shows for the stored values,
// what each click writes and logs, and the notification of the press-mode choice.
#include <gtest/gtest.h>

#include <map>

#include "CoreFixture.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "session/InputSettings.h"

namespace {

// Records the last value each setter received. The optionals stay empty until their setter runs,
// so a check on them also tells whether InputSettings called that setter at all.
struct FakePage : InputSettingsView {
  void setAsrOpen(bool on) override { asrOpen = on; }
  void setAsrOpenVisible(bool v) override { asrOpenVisible = v; }
  void setAsrLanText(const std::string& name) override { asrLan = name; }
  void setLongPress(bool l) override { longPress = l; }
  // Keyed by switch tag, the map holds exactly the tags written. The fresh-install comparison and
  // the cursor case's empty check both rely on that.
  void setSwitch(int tag, bool on) override { switches[tag] = on; }
  void setIconAndText(bool i) override { iconAndText = i; }
  void setEffectText(const std::string& t) override { effect = t; }
  // Only the latest list is kept; each call overwrites both the tag and the rows.
  void showDropList(int tag, const std::vector<std::string>& r) override {
    listTag = tag;
    rows = r;
  }

  std::optional<bool> asrOpen, asrOpenVisible, longPress, iconAndText;
  std::string asrLan, effect;
  std::map<int, bool> switches;
  // -1 means no list has been shown yet.
  int listTag = -1;
  std::vector<std::string> rows;
};

// Members are built in declaration order, not mem-initializer order. config needs dir for its
// file, and settings takes config, core.center and page, so all of them must stay declared above
// settings.
class InputSettingsTest : public testing::Test {
 protected:
  InputSettingsTest() : config(dir.file("settings.json")), settings(config, core.center, page) {}

  // The log texts posted since the last call, with their types.
  std::vector<std::pair<int64_t, std::string>> takeLogs() {
    // Running the loop first delivers posts that are still queued, so the logs a click made show
    // up here.
    core.loop.runUntilIdle();
    std::vector<std::pair<int64_t, std::string>> out;
    for (const auto& log : core.logs()) out.emplace_back(log.type, log.message);
    // Clearing core.posted makes the next takeLogs see only later logs.
    core.posted.clear();
    return out;
  }
  std::size_t posts(const std::string& name) {
    // Counts how often name was posted; unlike takeLogs it clears nothing itself.
    core.loop.runUntilIdle();
    std::size_t n = 0;
    for (const auto& each : core.names()) n += each == name ? 1 : 0;
    return n;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  FakePage page;
  InputSettings settings;
};

using Logs = std::vector<std::pair<int64_t, std::string>>;

}  // namespace

TEST_F(InputSettingsTest, FreshInstallationShowsTheDefaults) {
  // Nothing is stored, so every control shows its default, and building the page posts no log.
  settings.setData();
  EXPECT_EQ(page.asrOpen, true);
  EXPECT_EQ(page.asrLan, "中文");
  EXPECT_EQ(page.longPress, true);
  EXPECT_EQ(page.switches, (std::map<int, bool>{{InputSettings::kPunTag, false},
                                                {InputSettings::kCorrTag, true},
                                                {InputSettings::kEnterTag, false}}));
  EXPECT_EQ(page.iconAndText, false);  // the volume bar
  EXPECT_EQ(page.effect, "动感修正打字");
  EXPECT_TRUE(takeLogs().empty());
}

TEST_F(InputSettingsTest, StoredValuesShowAsTheyAreRead) {
  // Values a person may have edited by hand read as the readers of the store read them.
  const std::map<std::string, std::string> stored = {
      {"type", "1"},       {"asrLan", "4"},       {"audio_input_type", "1"},
      {"remove_pun", "2"}, {"dynamic_corr", "2"}, {"simulate_return", "1"},
      {"wave_mode", "0"},  {"typing_mode", "1"},
  };
  // Written before setData so the page is built from them: asrLan "4" shows 粤语, audio_input_type
  // "1" means short press, wave_mode "0" picks icon and text, and typing_mode "1" shows 整句输入打字.
  for (const auto& [key, value] : stored) config.setConfig(key, value);
  settings.setData();
  // "type" of "1" shows the voice-key switch off; in these tests it shows on only for "0" or an
  // absent key.
  EXPECT_EQ(page.asrOpen, false);
  EXPECT_EQ(page.asrLan, "粤语");
  EXPECT_EQ(page.longPress, false);
  // A switch that is neither "1" nor "0" reads as its default, as for every reader.
  EXPECT_EQ(page.switches[InputSettings::kPunTag], false);
  // dynamic_corr "2" likewise reads as its default, on.
  EXPECT_EQ(page.switches[InputSettings::kCorrTag], true);
  EXPECT_EQ(page.switches[InputSettings::kEnterTag], true);
  EXPECT_EQ(page.iconAndText, true);
  EXPECT_EQ(page.effect, "整句输入打字");
}

// One switch click. before is the stored value, and nullopt leaves the key absent; after is the
// value the click must store; log is the single type-1 log it must post.
struct SwitchCase {
  const char* name;
  int tag;
  const char* key;
  std::optional<std::string> before;
  std::string after;
  const char* log;  // none for the cursor switch
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class InputSettingsSwitch : public InputSettingsTest,
                            public testing::WithParamInterface<SwitchCase> {};

TEST_P(InputSettingsSwitch, FlipsItsKeyAndLogs) {
  const SwitchCase& c = GetParam();
  // An absent key is left absent, so the click flips the default.
  if (c.before) config.setConfig(c.key, c.before);
  settings.clickActionDeal(c.tag);
  EXPECT_EQ(config.getConfig(c.key), c.after);
  // A logging switch also redraws its control with the new state, while the cursor switch neither
  // logs nor calls setSwitch.
  if (c.log) {
    EXPECT_EQ(takeLogs(), (Logs{{1, c.log}}));
    EXPECT_EQ(page.switches.at(c.tag), c.after == "1");
  } else {
    EXPECT_TRUE(takeLogs().empty());
    EXPECT_TRUE(page.switches.empty());
  }
}

// The generator names each case after its name field. From absent, remove_pun (off) becomes "1",
// dynamic_corr (on) becomes "0", cursor_follow (on) becomes "0" and simulate_return (off) becomes
// "1". corrOdd's "7" reads as on, so it too becomes "0".
INSTANTIATE_TEST_SUITE_P(
    Tags, InputSettingsSwitch,
    testing::Values(
        SwitchCase{"punFresh", 1, "remove_pun", std::nullopt, "1", "开启 去除标点"},
        SwitchCase{"punOn", 1, "remove_pun", "1", "0", "关闭 去除标点"},
        SwitchCase{"punOff", 1, "remove_pun", "0", "1", "开启 去除标点"},
        SwitchCase{"corrFresh", 2, "dynamic_corr", std::nullopt, "0",
                   "关闭 中文打字采用自动修正模式"},
        SwitchCase{"corrOff", 2, "dynamic_corr", "0", "1", "开启 中文打字采用自动修正模式"},
        SwitchCase{"corrOdd", 2, "dynamic_corr", "7", "0", "关闭 中文打字采用自动修正模式"},
        SwitchCase{"cursorFresh", 3, "cursor_follow", std::nullopt, "0", nullptr},
        SwitchCase{"cursorOff", 3, "cursor_follow", "0", "1", nullptr},
        SwitchCase{"enterFresh", 4, "simulate_return", std::nullopt, "1",
                   "开启 打完字后模拟回车键"},
        SwitchCase{"enterOff", 4, "simulate_return", "0", "1", "开启 打完字后模拟回车键"},
        SwitchCase{"enterOn", 4, "simulate_return", "1", "0", "关闭 打完字后模拟回车键"}),
    [](const auto& p) { return std::string(p.param.name); });

// notifies says whether the choice posts input_type_change; only the press-mode tags 7 and 8 do.
struct RadioCase {
  int tag;
  const char* key;
  const char* value;
  const char* log;
  bool notifies;
};

void PrintTo(const RadioCase& c, std::ostream* os) {
  *os << "tag " << c.tag;
}

class InputSettingsRadio : public InputSettingsTest,
                           public testing::WithParamInterface<RadioCase> {};

TEST_P(InputSettingsRadio, WritesItsValueLogsAndNotifiesOncePerChoice) {
  const RadioCase& c = GetParam();
  settings.checkClick(c.tag);
  EXPECT_EQ(config.getConfig(c.key), c.value);
  // Counted before takeLogs clears the posts.
  const std::size_t notified = posts("input_type_change");
  EXPECT_EQ(takeLogs(), (Logs{{1, c.log}}));
  EXPECT_EQ(notified, c.notifies ? 1u : 0u);
  settings.checkClick(c.tag);  // choosing it again is another choice
  // Expecting one rather than two relies on takeLogs having cleared the first click's post.
  EXPECT_EQ(posts("input_type_change"), c.notifies ? 1u : 0u);
}

// Tags 5 and 6 share wave_mode, and tags 7 and 8 share audio_input_type, each pair storing "0" and
// "1". The cases are named tag5 to tag8.
INSTANTIATE_TEST_SUITE_P(
    Tags, InputSettingsRadio,
    testing::Values(RadioCase{5, "wave_mode", "0", "打字图标设置 图标+文字", false},
                    RadioCase{6, "wave_mode", "1", "打字图标设置 音量条", false},
                    RadioCase{7, "audio_input_type", "0", "语音输入设置  长按模式", true},
                    RadioCase{8, "audio_input_type", "1", "语音输入设置  短按模式", true}),
    [](const auto& p) { return "tag" + std::to_string(p.param.tag); });

// Each click of a pair unchecks its partner; the page shows this through the single longPress or
// iconAndText value.
TEST_F(InputSettingsTest, RadioPairsMoveTheSelection) {
  settings.checkClick(InputSettings::kShortPressTag);
  EXPECT_EQ(page.longPress, false);
  settings.checkClick(InputSettings::kLongPressTag);
  EXPECT_EQ(page.longPress, true);
  settings.checkClick(InputSettings::kIconAndTextTag);
  EXPECT_EQ(page.iconAndText, true);
  settings.checkClick(InputSettings::kVolumeTag);
  EXPECT_EQ(page.iconAndText, false);
  settings.checkClick(9);  // not a radio button: nothing
  // Four logs, one per radio click; tag 9 added none.
  EXPECT_EQ(takeLogs().size(), 4u);
}

TEST_F(InputSettingsTest, VoiceKeySwitchOnlyTurnsTypingOn) {
  config.setConfig("type", "0");
  // "type" is "0" already, so the click stores nothing and logs nothing. asrOpen stays unset, and
  // only an empty optional passes EXPECT_FALSE.
  settings.imageClick(0);
  EXPECT_TRUE(takeLogs().empty());
  EXPECT_FALSE(page.asrOpen);  // untouched

  config.setConfig("type", "2");
  settings.imageClick(1);  // another argument: nothing
  EXPECT_EQ(config.getConfig("type"), "2");
  // From "2" the click stores "0", turns the switch on and logs once.
  settings.imageClick(0);
  EXPECT_EQ(config.getConfig("type"), "0");
  EXPECT_EQ(page.asrOpen, true);
  EXPECT_EQ(takeLogs(), (Logs{{1, "语音键切换到打字模式"}}));

  // Absent already means voice typing, yet only the stored "0" counts as set: the click writes it.
  config.setConfig("type", std::nullopt);
  settings.imageClick(0);
  EXPECT_EQ(config.getConfig("type"), "0");
}

TEST_F(InputSettingsTest, RefreshDataShowsOrHidesTheVoiceKeySwitch) {
  // The argument alone decides whether the switch is visible.
  settings.refreshData(false);
  EXPECT_EQ(page.asrOpenVisible, false);
  settings.refreshData(true);
  EXPECT_EQ(page.asrOpenVisible, true);
}

TEST_F(InputSettingsTest, LanguageListChoice) {
  settings.openList(InputSettings::kAsrLanListTag);
  EXPECT_EQ(page.listTag, InputSettings::kAsrLanListTag);
  EXPECT_EQ(page.rows, QvUtils::getAsrLanList());
  // The row index is stored as text and the row's own name is shown. This log has type 9, not the
  // type 1 of the switch logs.
  settings.dropDownSelect(2, "四川话", InputSettings::kAsrLanListTag);
  EXPECT_EQ(config.getConfig("asrLan"), "2");
  EXPECT_EQ(page.asrLan, "四川话");
  EXPECT_EQ(takeLogs(), (Logs{{9, "切换识别语种 四川话"}}));
  settings.dropDownSelect(99, "", InputSettings::kAsrLanListTag);  // no such row
  settings.dropDownSelect(-1, "", InputSettings::kAsrLanListTag);
  // The out-of-range rows, 99 and -1, store and log nothing.
  EXPECT_EQ(config.getConfig("asrLan"), "2");
  EXPECT_TRUE(takeLogs().empty());
}

TEST_F(InputSettingsTest, EffectListSaysDynamicUntilThePageIsBuiltAgain) {
  settings.openList(InputSettings::kEffectListTag);
  EXPECT_EQ(page.rows, (std::vector<std::string>{"动感修正打字", "整句输入打字"}));
  // Row 1 stores "1" and shows the row text.
  settings.dropDownSelect(1, "整句输入打字", InputSettings::kEffectListTag);
  EXPECT_EQ(config.getConfig("typing_mode"), "1");
  EXPECT_EQ(page.effect, "整句输入打字");
  settings.dropDownSelect(0, "动感修正打字", InputSettings::kEffectListTag);
  EXPECT_EQ(config.getConfig("typing_mode"), "0");
  // Row 0 stores "0" but shows and logs 动态修正打字, one character apart from the row text, until
  // setData rebuilds the label from the store.
  EXPECT_EQ(page.effect, "动态修正打字");
  EXPECT_EQ(takeLogs(), (Logs{{1, "开启 整句输入打字"}, {1, "开启 动态修正打字"}}));
  // Row 2 is past the end of the two-row list, so nothing is stored or logged.
  settings.dropDownSelect(2, "", InputSettings::kEffectListTag);
  EXPECT_EQ(config.getConfig("typing_mode"), "0");
  EXPECT_TRUE(takeLogs().empty());
  settings.setData();  // reopening the page
  EXPECT_EQ(page.effect, "动感修正打字");
}
