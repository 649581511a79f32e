// The settings table and the typed reads: one meaning per key, whatever the stored text.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/QvConfig.h"

using testsupport::TempDir;

namespace {

struct Stored {
  const char* value;  // nullptr: absent
};

// Turns a case's stored text into what setConfig takes: a null pointer becomes no value (the
// absent case), and any other pointer becomes a present value holding a copy of the text.
std::optional<std::string> opt(Stored s) {
  return s.value ? std::optional<std::string>(s.value) : std::nullopt;
}

// Reads the whole file into one string, whitespace and newlines included; a file that cannot be
// opened reads as an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// EXPECT_EQ on vectors compares length and order, so adding, dropping or moving any of the 35 keys
// fails this test.
TEST(SettingKeys, TheLoadingListIsTheProductsOrder) {
  const std::vector<std::string> expected = {"record_id",        "type",
                                             "asrLan",           "audio_input_type",
                                             "wave_mode",        "remove_pun",
                                             "dynamic_corr",     "cursor_follow",
                                             "simulate_return",  "typing_mode",
                                             "asrLan_tra",       "traLan",
                                             "ch_to_en",         "asrLan_hc",
                                             "traLan_hc",        "battery_hint_switch",
                                             "update_device_id", "device_install_name",
                                             "arrow_size",       "arrow_color",
                                             "circle_size",      "circle_color",
                                             "text_size",        "text_color",
                                             "label_size",       "label_color",
                                             "clding_size",      "rect_size",
                                             "rect_color",       "paint_size",
                                             "paint_color",      "login_user_name",
                                             "login_user_phone", "login_user_id",
                                             "login_user_mpid"};
  EXPECT_EQ(QvConfig::loadingList(), expected);
}

// Each switch has its own default: remove_pun and simulate_return read off when absent, the others
// on. Only "0" and "1" count, so "2" on remove_pun reads its default off, while "yes" and "" on
// dynamic_corr read its default on.
TEST(SettingKeys, SwitchesReadTheirDefaultWhenAbsentOrNotZeroOrOne) {
  struct Case {
    core::FlagKey key;
    Stored stored;
    bool on;
  };
  const Case cases[] = {
      {"remove_pun", {nullptr}, false},      {"remove_pun", {"1"}, true},
      {"remove_pun", {"0"}, false},          {"remove_pun", {"2"}, false},
      {"dynamic_corr", {nullptr}, true},     {"dynamic_corr", {"0"}, false},
      {"dynamic_corr", {"yes"}, true},       {"dynamic_corr", {""}, true},
      {"cursor_follow", {nullptr}, true},    {"simulate_return", {nullptr}, false},
      {"ch_to_en", {nullptr}, true},         {"battery_hint_switch", {nullptr}, true},
      {"battery_hint_switch", {"0"}, false},
  };
  // One config serves every case; cases for the same key run in table order, and each setConfig
  // replaces the previous value before the read.
  TempDir dir;
  QvConfig config(dir.file("settings.json"));
  for (const Case& c : cases) {
    const std::string name = c.key.name();
    config.setConfig(name, opt(c.stored));
    // The failure message shows "-" for an absent value, so absent and empty text can be told
    // apart.
    EXPECT_EQ(config.isOn(c.key), c.on) << name << " = " << (c.stored.value ? c.stored.value : "-");
  }
}

// The default applies to any text that is not a row number: type accepts 2 but not 3, so "3" reads
// 0. wave_mode (default 1) rejects "-1", " 0" with its leading space, and "99999". "x" and "2.5"
// are not whole numbers, so they also read their default of 0.
TEST(SettingKeys, ChoicesReadTheirDefaultOutsideTheirRows) {
  struct Case {
    core::ChoiceKey key;
    Stored stored;
    int64_t row;
  };
  const Case cases[] = {
      {"type", {nullptr}, 0},         {"type", {"2"}, 2},          {"type", {"3"}, 0},
      {"wave_mode", {nullptr}, 1},    {"wave_mode", {"0"}, 0},     {"wave_mode", {"-1"}, 1},
      {"wave_mode", {" 0"}, 1},       {"wave_mode", {"99999"}, 1}, {"typing_mode", {"1"}, 1},
      {"audio_input_type", {"x"}, 0}, {"arrow_color", {"5"}, 5},   {"arrow_size", {"2.5"}, 0},
  };
  TempDir dir;
  QvConfig config(dir.file("settings.json"));
  for (const Case& c : cases) {
    const std::string name = c.key.name();
    config.setConfig(name, opt(c.stored));
    EXPECT_EQ(config.choice(c.key), c.row)
        << name << " = " << (c.stored.value ? c.stored.value : "-");
  }
}

// setChoice with a row outside typing_mode's rows (2 or -1) leaves the key unset, so getConfig
// still returns no value. text() of an absent key gives "0".
TEST(SettingKeys, TypedWritesStoreTheProductsTextsAndRefuseMissingRows) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  {
    QvConfig config(path);
    config.setOn("dynamic_corr", false);
    config.setChoice("wave_mode", 0);
    config.setChoice("typing_mode", 2);  // no such row: nothing is written
    config.setChoice("typing_mode", -1);
    config.setText("update_device_id", "12");
    EXPECT_EQ(config.getConfig("dynamic_corr"), "0");
    EXPECT_EQ(config.getConfig("wave_mode"), "0");
    EXPECT_FALSE(config.getConfig("typing_mode"));
    EXPECT_EQ(config.text("record_id"), "0");  // absent
    EXPECT_EQ(config.text("update_device_id"), "12");
    config.flush();
  }
  const std::string file = readAll(path);
  // Checks the written JSON layout: the key, a colon and one space, then the value quoted as text.
  EXPECT_NE(file.find(R"("dynamic_corr": "0")"), std::string::npos) << file;
  EXPECT_NE(file.find(R"("wave_mode": "0")"), std::string::npos) << file;
  // A second config on the same path reads the value back from the file written by flush.
  EXPECT_EQ(QvConfig(path).stored("update_device_id"), "12");
}
