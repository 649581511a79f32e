// The language tables and their look-ups, at the edges a stored setting can reach.
#include <gtest/gtest.h>

#include <set>

#include "core/QvUtils.h"

// A missing, out-of-range, negative or non-numeric stored index falls back to the index 0 record.
TEST(LanguageTables, RecognitionRecordsByStoredIndex) {
  struct Case {
    std::optional<std::string> stored;
    AsrLanguage expected;
  };
  const Case cases[] = {
      {std::nullopt, {"zh_cn", "mandarin", "zh"}},
      {"0", {"zh_cn", "mandarin", "zh"}},
      {"1", {"en_us", "mandarin", "en"}},
      {"2", {"zh_cn", "lmz", "zh"}},
      {"3", {"zh_cn", "henanese", "zh"}},
      {"4", {"zh_cn", "cantonese", "yue"}},
      {"5", {"zh_cn", "mandarin", "zh"}},   // past the end: the absent-value record
      {"-1", {"zh_cn", "mandarin", "zh"}},  // hand-edited
      {"abc", {"zh_cn", "mandarin", "zh"}},
      {" 4x", {"zh_cn", "cantonese", "yue"}},  // leading number wins, as stored numbers read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QvUtils::getIFlyAsrLanValue(c.stored), c.expected) << c.stored.value_or("(absent)");
  }
  EXPECT_EQ(QvUtils::getAILanValue(), (AsrLanguage{"zh_cn", "mandarin", "zh"}));
  EXPECT_EQ(QvUtils::getAsrLanShow("4"), "粤语");
  // An index with no entry shows the default name.
  EXPECT_EQ(QvUtils::getAsrLanShow("9"), "中文");
}

TEST(LanguageTables, TranslationTargetsAndSources) {
  const auto& codes = QvUtils::getTraLanValueList();
  const auto& names = QvUtils::getTraLanList();
  ASSERT_EQ(codes.size(), 199u);
  ASSERT_EQ(names.size(), 199u);
  // There are 199 entries but only 198 distinct codes, so exactly one code appears twice.
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 198u);
  EXPECT_EQ(codes[198], "jav");
  EXPECT_EQ(names[198], "爪哇语");
  EXPECT_EQ(names[0], "中文简体");
  EXPECT_EQ(codes[109], "rom");
  EXPECT_EQ(codes[121], "ro");

  // Indexes 18 and 164 map to the same target code. An absent index, or 199, one past the end,
  // gives en.
  EXPECT_EQ(QvUtils::getBaiduToLanValue("18").language, "tuk");
  EXPECT_EQ(QvUtils::getBaiduToLanValue("164").language, "tuk");
  EXPECT_EQ(QvUtils::getBaiduToLanValue(std::nullopt).language, "en");
  EXPECT_EQ(QvUtils::getBaiduToLanValue("199").language, "en");
  EXPECT_EQ(QvUtils::getBaiduToLanValue("7").language, "yue");

  EXPECT_EQ(QvUtils::getBaiduFromLanValue(std::nullopt).language, "auto");
  EXPECT_EQ(QvUtils::getBaiduFromLanValue("2").language, "en");
  // For the source language, index 3 maps to auto, like an absent index.
  EXPECT_EQ(QvUtils::getBaiduFromLanValue("3").language, "auto");
  EXPECT_EQ(QvUtils::getHCAsrLanList(), (std::vector<std::string>{"自动检测", "中文", "英语"}));
}

TEST(LanguageTables, ShowingAStoredChoice) {
  EXPECT_EQ(QvUtils::getLanShow("1", QvUtils::getTraLanList()), "英语");
  EXPECT_EQ(QvUtils::getLanShow("0", QvUtils::getHCAsrLanList()), "自动检测");
  // getLanShow returns an empty string both when the index is past the list and when it is too
  // large for an integer.
  EXPECT_EQ(QvUtils::getLanShow("500", QvUtils::getTraLanList()), "");
  EXPECT_EQ(QvUtils::getLanShow("99999999999999999999", QvUtils::getTraLanList()), "");
}
