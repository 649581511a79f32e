// The typing page's row of keyboard voice keys: what it shows for the stored choice, the list it
// offers, what a choice stores, and the refusal of one key for both functions.
#include <gtest/gtest.h>

#include <map>

#include "CoreFixture.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "session/InputSettings.h"

namespace {

// Only the list and the voice-key labels are recorded, the labels keyed by list tag; every other
// setter is ignored.
struct KeyPage : InputSettingsView {
  void setAsrOpen(bool) override {}
  void setAsrOpenVisible(bool) override {}
  void setAsrLanText(const std::string&) override {}
  void setLongPress(bool) override {}
  void setSwitch(int, bool) override {}
  void setIconAndText(bool) override {}
  void setEffectText(const std::string&) override {}
  void showDropList(int tag, const std::vector<std::string>& r) override {
    listTag = tag;
    rows = r;
  }
  void setVoiceKeyText(int tag, const std::string& label) override { keys[tag] = label; }

  int listTag = -1;
  std::vector<std::string> rows;
  std::map<int, std::string> keys;
};

class InputSettingsVoiceKeysTest : public testing::Test {
 protected:
  InputSettingsVoiceKeysTest()
      : config(dir.file("settings.json")), settings(config, core.center, page) {}
  // Maps an absent key to "(absent)" so a check can tell absent from an empty value.
  std::string stored(const char* key) { return config.getConfig(key).value_or("(absent)"); }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  KeyPage page;
  InputSettings settings;
};

// These tags open the two key lists and also key the labels in page.keys.
constexpr int kAsr = InputSettings::kAsrKeyListTag;
constexpr int kTra = InputSettings::kTraKeyListTag;

}  // namespace

TEST_F(InputSettingsVoiceKeysTest, ShowsDefaultsOffersTheKeysAndStoresAChoice) {
  settings.setData();
  // With nothing stored, the speech key shows F20 and the translation key F19.
  EXPECT_EQ(page.keys, (std::map<int, std::string>{{kAsr, "F20"}, {kTra, "F19"}}));
  settings.openList(kAsr);
  EXPECT_EQ(page.listTag, kAsr);
  EXPECT_EQ(page.rows, (std::vector<std::string>{"F20", "F19", "Right Ctrl", "Right Alt", "Menu",
                                                 "Pause", "Scroll Lock"}));
  // Row 5 of the seven is Pause.
  settings.dropDownSelect(5, "Pause", kAsr);
  EXPECT_EQ(stored("voice_key_asr"), "Pause");
  EXPECT_EQ(page.keys[kAsr], "Pause");
  settings.dropDownSelect(2, "Right Ctrl", kTra);
  // The stored name drops the space that the row text has; setData below shows it with the space
  // again.
  EXPECT_EQ(stored("voice_key_tra"), "RightCtrl");
  // Shown again from the store, as when the page is opened later.
  page.keys.clear();
  settings.setData();
  EXPECT_EQ(page.keys, (std::map<int, std::string>{{kAsr, "Pause"}, {kTra, "Right Ctrl"}}));
}

TEST_F(InputSettingsVoiceKeysTest, OneKeyCannotServeBothAndBadRowsChangeNothing) {
  settings.dropDownSelect(1, "F19", kAsr);  // F19 is the translation key already
  // Refused: nothing is stored, the label keeps F20, and a log names the key.
  EXPECT_EQ(stored("voice_key_asr"), "(absent)");
  EXPECT_EQ(page.keys[kAsr], "F20");
  core.loop.runUntilIdle();
  ASSERT_FALSE(core.logs().empty());
  EXPECT_EQ(core.logs().back().message, "F19 已用作另一个语音键");
  // 7 is one past the last of the seven rows.
  for (int64_t bad : {int64_t{-1}, int64_t{7}, int64_t{1000}}) {
    settings.dropDownSelect(bad, "", kTra);
    EXPECT_EQ(stored("voice_key_tra"), "(absent)") << bad;
  }
}

TEST_F(InputSettingsVoiceKeysTest, AnUnknownStoredValueShowsTheDefaultKey) {
  // A name that is not in the list shows the default rather than itself.
  config.setConfig("voice_key_asr", "Hyper");
  settings.setData();
  EXPECT_EQ(page.keys[kAsr], "F20");
}
