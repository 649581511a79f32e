// The shared helpers at the edges that matter to their callers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "CoreFixture.h"
#include "core/QvUtils.h"

namespace {

// Sets TZ for one scope, so formats can be checked in several zones.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // TZ is saved only when set; an empty saved_ means it is unset again on exit.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string saved_;
};

constexpr int64_t k20240305_090703_045Utc = 1709629623045;

std::vector<uint8_t> pcm(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    // Samples are stored little-endian, so -1000 (0xFC18) becomes 0x18 then 0xFC.
    bytes.push_back(static_cast<uint8_t>(s & 0xFF));
    bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return bytes;
}

}  // namespace

TEST(QvUtilsTime, IFlyDateIsUtcInEveryZone) {
  for (const char* tz : {"UTC", "Asia/Shanghai", "America/Los_Angeles", "Pacific/Kiritimati"}) {
    ScopedTimeZone zone(tz);
    // The same instant must format identically whatever the local zone.
    EXPECT_EQ(QvUtils::timeForIFly(k20240305_090703_045Utc), "Tue, 05 Mar 2024 09:07:03 GMT") << tz;
  }
  // Around midnight the weekday and day still come from UTC.
  ScopedTimeZone zone("Asia/Shanghai");
  // 1709683199000 is 23:59:59 UTC on 5 March but already 07:59 on the 6th in Shanghai, so local
  // time would give the wrong weekday and day.
  EXPECT_EQ(QvUtils::timeForIFly(1709683199000), "Tue, 05 Mar 2024 23:59:59 GMT");
}

TEST(QvUtilsTime, FileNameAndFormatsUseLocalTime) {
  ScopedTimeZone zone("Asia/Shanghai");  // UTC+8, no daylight saving
  testsupport::CoreFixture core;
  // The fixture's virtual clock starts at 2024-03-05 09:07:03.000 UTC.
  core.loop.advance(45);
  // Advancing the clock 45 ms gives 09:07:03.045 UTC, which is 17:07:03.045 in UTC+8, laid out as
  // "TH_" plus the year through the milliseconds.
  EXPECT_EQ(QvUtils::createFileName(), "TH_20240305170703045");
  // timeFormat works on whole seconds.
  EXPECT_EQ(QvUtils::timeFormat(k20240305_090703_045Utc, "yyyy-MM-dd HH:mm:ss.SSS"),
            "2024-03-05 17:07:03.000");
  EXPECT_EQ(QvUtils::timeFormat(k20240305_090703_045Utc, "hh:mm a"), "05:07 PM");
  // 1709568000000 is 16:00 UTC on 4 March, which is 00:00 on 5 March in UTC+8, and "hh" shows hour
  // 0 as 12; the quoted 'h' is literal text.
  EXPECT_EQ(QvUtils::timeFormat(1709568000000, "hh 'h' yy"), "12 h 24");  // 00:00 local is 12
}

TEST(QvUtilsRequest, EncodeKeepsBytesThatWouldMixToForbiddenValues) {
  // Each text byte is XORed with the key byte; "a" with "a" and "b" with "b" give 0, so the plain
  // bytes are kept, and "c" XOR "a" (the key wrapping round) gives 0x02.
  EXPECT_EQ(QvUtils::encode("abc", "ab"), std::string("ab\x02"));
  EXPECT_EQ(QvUtils::encode("", "key"), "");
  // An empty text or an empty key gives an empty result.
  EXPECT_EQ(QvUtils::encode("text", ""), "");
  // Results 0x1A and 0xFF keep the plain byte too, and the key wraps around.
  EXPECT_EQ(QvUtils::encode(std::string("\x1b\x03\x01", 3), std::string("\x01\x01", 2)),
            std::string("\x1b\x02\x01", 3));
  // 0xfe XOR 0x01 is 0xFF, so the plain 0xfe is kept.
  EXPECT_EQ(QvUtils::encode("\xfe", "\x01"), "\xfe");
}

TEST(QvUtilsRequest, CharacterSetUrlEscapesExactlyTheFourteen) {
  EXPECT_EQ(QvUtils::characterSetURL("`#%^{}\"[]|\\<> "),
            "%60%23%25%5E%7B%7D%22%5B%5D%7C%5C%3C%3E%20");
  // Characters outside the fourteen, including "=", "&", "/", "?", ":" and multibyte text, pass
  // through unchanged.
  EXPECT_EQ(QvUtils::characterSetURL("a=b&c/d?e:中文"), "a=b&c/d?e:中文");
}

TEST(QvUtilsRequest, AppIdIsJsonWithTwelveHourTimestamp) {
  ScopedTimeZone zone("UTC");
  testsupport::CoreFixture core;
  core.loop.advance(5 * 3600 * 1000);  // 14:07:03 UTC
  const auto id = nlohmann::json::parse(QvUtils::getAPPID());
  // With TZ at UTC the clock reads 14:07:03, and the timestamp uses the 12-hour clock with no AM
  // or PM marker: "02:07:03".
  EXPECT_EQ(id["timestamp"], "2024-03-05 02:07:03");
  EXPECT_EQ(id["userId"], "0");
  EXPECT_EQ(id["appkey"], "A1BA13C7DCAF8846544503BE9A28BE30");
}

TEST(QvUtilsForms, PatternsAreAnchoredAndCaseInsensitive) {
  struct Case {
    const char* text;
    bool phone, number, email;
  };
  const Case cases[] = {
      {"13812345678", true, true, false},
      {"12812345678", false, true, false},
      {"1381234567", false, true, false},
      {"138123456789", false, true, false},
      {"14212345678", false, true, false},
      {"19912345678", true, true, false},
      {"", false, true, false},
      {"12a", false, false, false},
      {"User.Name+tag@Example.COM", false, false, true},
      {"a@b", false, false, false},
      {"x a@b.cn", false, false, false},
  };
  // An empty string passes numberCheck but not telephoneCheck, and a leading "x " fails
  // emailCheck, so each pattern must match the whole string.
  for (const auto& c : cases) {
    EXPECT_EQ(QvUtils::telephoneCheck(c.text), c.phone) << c.text;
    EXPECT_EQ(QvUtils::numberCheck(c.text), c.number) << c.text;
    EXPECT_EQ(QvUtils::emailCheck(c.text), c.email) << c.text;
  }
}

TEST(QvUtilsText, PunctuationRules) {
  // Both full-width and ASCII punctuation are removed.
  EXPECT_EQ(QvUtils::linefeed("好的，谢谢。OK."), "好的谢谢OK");
  EXPECT_EQ(QvUtils::checkPun("。", "，你好"), "你好");
  EXPECT_EQ(QvUtils::checkPun("好", "，你好"), "，你好");
  EXPECT_EQ(QvUtils::checkPun("", "x"), "x");
  EXPECT_EQ(QvUtils::checkPun(std::nullopt, "x"), "x");
  EXPECT_EQ(QvUtils::checkPun("?", std::nullopt), "");
  EXPECT_EQ(QvUtils::checkPun("!", "?"), "");
  // The leading mark of the next text is dropped only when the previous text is a single mark; if
  // nothing remains, or the next text is absent, the result is empty.
  EXPECT_EQ(QvUtils::checkPun("。。", "，你好"), "，你好");  // only a single mark counts
}

TEST(QvUtilsText, RemoveSpecialcharAndChineseCount) {
  EXPECT_EQ(QvUtils::removeSpecialchar("a/nb\r\nc~@#$%^&*+【d】\b/r/b"), "abcd");
  // Only the literal two-character sequences "/n", "/r" and "/b" are removed, so "/2" stays, while
  // "+" is removed and the spaces around it remain.
  EXPECT_EQ(QvUtils::removeSpecialchar("1/2 + n"), "1/2  n");
  EXPECT_EQ(QvUtils::getChineseCharNum("中文ab"), 2);
  // Only three-byte UTF-8 sequences are counted.
  EXPECT_EQ(QvUtils::getChineseCharNum("é"), 0);  // two bytes: not a three-byte character
}

TEST(QvUtilsText, VolumeOfPcmChunks) {
  std::vector<int16_t> samples(160);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? 1000 : -1000;
  // 20·log10(1000) = 60, 20·log10(32768) ≈ 90.3 and 20·log10(9) ≈ 19.1, which match the expected
  // values here.
  EXPECT_EQ(QvUtils::getVolume(pcm(samples)), 60);
  EXPECT_EQ(QvUtils::getVolume(pcm(std::vector<int16_t>(640, 0))), 0);
  EXPECT_EQ(QvUtils::getVolume(pcm({-32768, -32768})), 90);  // |−32768| must not overflow
  EXPECT_EQ(QvUtils::getVolume(nullptr, 0), 0);
  // A single byte is less than one whole sample, so it gives 0.
  EXPECT_EQ(QvUtils::getVolume(std::vector<uint8_t>{0x10}), 0);  // half a sample
  EXPECT_EQ(QvUtils::getVolume(pcm({9})), 19);                   // truncated, not rounded
}

TEST(QvUtilsGeometry, RectRules) {
  const core::Rect r{{10, 20}, {30, 40}};
  EXPECT_TRUE(QvUtils::isPoint({10, 20}, r));
  // (40, 30) lies on the right edge at 10 + 30, and (20, 60) on the bottom edge at 20 + 40, so the
  // far edges are outside the rect.
  EXPECT_FALSE(QvUtils::isPoint({40, 30}, r));
  EXPECT_FALSE(QvUtils::isPoint({20, 60}, r));
  // This is the squared distance: 3² + 4² = 25.
  EXPECT_EQ(QvUtils::pointDistance({1, 2}, {4, 6}), 25);
  // A negative size is folded into the origin: 50 - 20 = 30 and 50 - 30 = 20, and the size becomes
  // 20 by 30.
  EXPECT_EQ(QvUtils::uniformRect({{50, 50}, {-20, -30}}), (core::Rect{{30, 20}, {20, 30}}));
  EXPECT_EQ(QvUtils::rectToZero(r), (core::Rect{{0, 0}, {30, 40}}));
  EXPECT_EQ(QvUtils::colorFromInt(0xFF8000), (core::Color{1.0, 128 / 255.0, 0.0, 1.0}));
  // 255/255 = 1.0 and 51/255 = 0.2.
  EXPECT_EQ(QvUtils::colorWithR(255, 0, 51, 0.5), (core::Color{1.0, 0.0, 0.2, 0.5}));
}

TEST(QvUtilsPosting, LogAndToastHopToTheMainLoop) {
  testsupport::CoreFixture core;
  QvUtils::sendLog(1, 42, "检测到HID鼠标设备");
  QvUtils::sendToast("当前网络不可用，请检查");
  EXPECT_TRUE(core.posted.empty());  // nothing before the main loop runs
  core.loop.runUntilIdle();
  // sendToast also posts a log entry, of type 15, ahead of the toast itself.
  EXPECT_EQ(core.names(),
            (std::vector<std::string>{"quorvel_log_add", "quorvel_log_add", "show_toast"}));
  const auto logs = core.logs();
  EXPECT_EQ(logs[0].type, 1);
  EXPECT_EQ(logs[0].time, 42);
  EXPECT_EQ(logs[1].type, 15);
  EXPECT_EQ(logs[1].message, "当前网络不可用，请检查");
  EXPECT_EQ(*core.posted[2].objectAs<std::string>(), "当前网络不可用，请检查");
}

TEST(QvUtilsPosting, FirmwareProgressLogsOnlyQuarterSteps) {
  testsupport::CoreFixture core;
  // Of these values, only 0, 25, 50 and 75 produce a log line; 10 and 100 do not.
  for (int64_t pro : {0, 10, 25, 50, 75, 100}) {
    DeviceInfo info;
    info.PRO = pro;
    QvUtils::sendDeviceUpdateProgress(info);
  }
  // The progress notifications are posted at once on the caller's thread.
  const auto names = core.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "device_update_pro"), 6);
  core.loop.runUntilIdle();
  std::vector<std::string> messages;
  for (const auto& log : core.logs()) messages.push_back(log.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "HID设备固件更新进度完成： 0％", "HID设备固件更新进度完成： 25％",
                          "HID设备固件更新进度完成： 50％", "HID设备固件更新进度完成： 75％"}));
}

TEST(QvUtilsNetwork, NoNetworkInformationMeansUnreachable) {
  testsupport::CoreFixture core;
  // The fixture provides no network information, so both calls report nothing.
  EXPECT_FALSE(QvUtils::networkConnect());
  EXPECT_FALSE(QvUtils::currentMACAddress());
}
