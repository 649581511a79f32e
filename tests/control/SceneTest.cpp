/*
 * Tests how spoken requests become opened pages or started applications, using the fakes that
 * ControlFixture supplies. chooseScene picks a scene from the service name, and for QUORVEL.life
 * also from the intent. The scene is built from the fixture's scenes, given its slots, and the
 * event loop runs until idle. Results are read from workspace, which records opened URLs and
 * started applications, and from http, whose requests stay pending until a test answers or fails
 * them. Scenes that need the local city first request the IP, then its location, and reuse the
 * city once known. Some static parsers and readers are also checked directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ControlFixture.h"
#include "control/QvApplicationScene.h"
#include "control/QvTravelScene.h"
#include "control/SceneDispatch.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ControlFixture;

// Each pair becomes a slot whose second and third fields both hold the value. The train and flight
// cases build slots by hand when those fields must differ, for example an empty second field with
// a JSON date in the third.
SceneSlots sceneSlots(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  SceneSlots out;
  for (const auto& [name, value] : pairs) out.push_back({name, value, value});
  return out;
}

// ControlFixture provides the scenes, loop, workspace and http members used by every test below.
class SceneTest : public ControlFixture, public ::testing::Test {
 protected:
  // An ASSERT failure inside this void helper only returns from run, so the calling test goes on
  // to its own checks.
  void run(const std::string& service, const std::string& intent, const SceneSlots& s) {
    const SceneChoice choice = chooseScene(service, intent);
    ASSERT_EQ(choice.kind, SceneChoice::scene) << service;
    // Requests the scene sends stay pending in http after the loop is idle, so a scene that waits
    // on a look-up opens nothing until the test answers it.
    choice.make(scenes)->handleScene(s);
    loop.runUntilIdle();
  }
};

// What each scene opens for its sceneSlots: the site, the path, and every spoken value encoded as
// one query or path component.
TEST_F(SceneTest, OpensTheSitePageOfEachScene) {
  // The value is text that is already percent-escaped. The first case expects each % in it to be
  // escaped again as %25.
  const char* phone = "%E6%89%8B%E6%9C%BA";
  const std::string hostile = "a%2Fb%3Fc%26d%3De%2Bf";  // "a/b?c&d=e+f"
  // Three cases share this expected URL: a known shop with commodity, an unrecognised website name
  // with a shopping slot, and no website at all.
  const std::string jdPhone = std::string("http://search.jd.com/Search?enc=utf-8&keyword=") + phone;
  struct Case {
    const char* service;
    const char* intent;
    SceneSlots sceneSlots;
    // For example, an unknown news media name, a stock with a name but no code, and the 邮件
    // application.
    std::string url;  // "" opens nothing
  } cases[] = {
      // Text that is already escaped is escaped again, not trusted.
      {"QUORVEL.shopping", "", sceneSlots({{"website", "京东"}, {"commodity", phone}}),
       "http://search.jd.com/Search?enc=utf-8&keyword=%25E6%2589%258B%25E6%259C%25BA"},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "京东"}, {"commodity", "手机"}}), jdPhone},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "某店"}, {"shopping", "手机"}}), jdPhone},
      {"QUORVEL.shopping", "", sceneSlots({{"commodity", "手机"}}), jdPhone},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "京东"}, {"commodity", "a/b?c&d=e+f"}}),
       "http://search.jd.com/Search?enc=utf-8&keyword=" + hostile},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "淘宝"}, {"commodity", "衣服"}}),
       "https://uland.taobao.com/sem/tbsearch?refpid=mm_26632258_3504122_32538762&keyword="
       "%E8%A1%A3%E6%9C%8D"},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "天猫"}, {"commodity", "衣服"}}),
       "https://list.tmall.com/search_product.htm?q=%E8%A1%A3%E6%9C%8D"},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "唯品会"}, {"commodity", "衣服"}}),
       "https://category.vip.com/suggest.php?ff=235%7C12%7C1%7C1&keyword=%E8%A1%A3%E6%9C%8D"},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "当当网"}, {"commodity", "衣服"}}),
       "http://search.dangdang.com/?act=input&key=%E8%A1%A3%E6%9C%8D"},
      {"QUORVEL.shopping", "", sceneSlots({{"website", "苏宁"}, {"commodity", "a/b?c&d=e+f"}}),
       "https://search.suning.com/" + hostile + "//"},
      {"musicX", "", sceneSlots({{"artist", "周杰伦"}, {"song", "晴天"}}),
       "https://y.qq.com/n/ryqq/search?w=%E5%91%A8%E6%9D%B0%E4%BC%A6%E7%9A%84%E6%99%B4%E5%A4%A9"
       "&t=song&remoteplace=txt.yqq.top"},
      {"IFLYTEK.musicX", "", sceneSlots({{"song", "晴天"}}),
       "https://y.qq.com/n/ryqq/search?w=%E6%99%B4%E5%A4%A9&t=song&remoteplace=txt.yqq.top"},
      {"QUORVEL.music", "", sceneSlots({{"app", "qq音乐"}}),
       "https://y.qq.com/n/ryqq/"
       "search?w=%E5%91%A8%E6%9D%B0%E4%BC%A6&t=song&remoteplace=txt.yqq.top"},
      {"video", "", sceneSlots({{"platform", "爱奇艺"}, {"video", "西游记"}}),
       "https://so.iqiyi.com/so/q_%E8%A5%BF%E6%B8%B8%E8%AE%B0"},
      {"QUORVEL.video", "", sceneSlots({{"platform", "优酷视频"}, {"video", "a/b?c&d=e+f"}}),
       "https://so.youku.com/search_video/q_" + hostile},
      {"video", "", sceneSlots({{"platform", "腾讯视频"}, {"video", "西游记"}}),
       "https://v.qq.com/x/search/?q=%E8%A5%BF%E6%B8%B8%E8%AE%B0"},
      {"video", "", sceneSlots({{"platform", "搜狐"}, {"video", "西游记"}}),
       "https://so.tv.sohu.com/mts?box=1&wd=%E8%A5%BF%E6%B8%B8%E8%AE%B0"},
      {"video", "", sceneSlots({{"platform", "B站"}, {"video", "西游记"}}),
       "https://search.bilibili.com/all?&search_source=1&keyword=%E8%A5%BF%E6%B8%B8%E8%AE%B0"},
      {"video", "", sceneSlots({{"video", "西游记"}}),
       "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd=%E8%A5%BF%E6%B8%B8%E8%AE%B0"},
      {"websearch", "", sceneSlots({{"channel", "百度"}, {"keyword", "诺贝尔奖"}}),
       "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd="
       "%E8%AF%BA%E8%B4%9D%E5%B0%94%E5%A5%96"},
      {"QUORVEL.searching", "", sceneSlots({{"keyword", "a/b?c&d=e+f"}}),
       "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd=" + hostile},
      {"news", "", {}, "https://news.baidu.com/"},
      {"news", "", sceneSlots({{"media", "网易"}}), "https://news.163.com/"},
      {"news", "", sceneSlots({{"media", "腾讯"}}), "https://news.qq.com/"},
      {"news", "", sceneSlots({{"media", "新浪"}}), "https://news.sina.com.cn/"},
      {"news", "", sceneSlots({{"media", "搜狐"}}), "https://news.sohu.com/"},
      {"news", "", sceneSlots({{"media", "人民"}}), ""},
      {"stock", "", sceneSlots({{"name", "科大讯飞"}, {"code", "002230"}, {"market", "sz"}}),
       "https://gushitong.baidu.com/stock/ab-002230"},
      {"stock", "", sceneSlots({{"code", "../../x?y"}}),
       "https://gushitong.baidu.com/stock/ab-..%2F..%2Fx%3Fy"},
      {"stock", "", sceneSlots({{"name", "科大讯飞"}}), ""},
      {"weather", "", sceneSlots({{"location.city", "上海"}}),
       "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd="
       "%E4%B8%8A%E6%B5%B7%E5%A4%A9%E6%B0%94"},
      {"QUORVEL.application", "", sceneSlots({{"application", "日历"}}),
       "https://www.baidu.com/s?ie=utf-8&wd=%E6%97%A5%E5%8E%86"},
      {"datetimeX", "", sceneSlots({{"app", "百度"}}), "https://www.baidu.com/"},
      {"QUORVEL.life", "application", sceneSlots({{"hotkey", "baidu"}}), "https://www.baidu.com/"},
      {"QUORVEL.application", "", sceneSlots({{"application", "邮件"}}), ""},
      {"train",
       "",
       {{"startLoc.cityAddr", "北京市", ""},
        {"endLoc.cityAddr", "上海市", ""},
        {"endLoc.cityAddr", "广州", ""},
        {"startDate", "", R"({"datetime":"2024-03-06","suggestDatetime":"2024-03-06"})"}},
       "https://train.qunar.com/stationToStation.htm?fromStation=%E5%8C%97%E4%BA%AC"
       "&toStation=%E4%B8%8A%E6%B5%B7&date=2024-03-06"},
      {"flight",
       "",
       {{"startLoc.provinceAddr", "安徽", ""},
        {"startLoc.areaAddr", "合肥", ""},
        {"endLoc.provinceAddr", "广东", ""}},
       // A named province beats an area when no city was named; the date is today.
       "https://flight.qunar.com/site/oneway_list.htm?searchDepartureAirport=%E5%AE%89%E5%BE%BD"
       "&searchArrivalAirport=%E5%B9%BF%E4%B8%9C&searchDepartureTime=2024-03-05"
       "&nextNDays=0&startSearch=true&from=flight_dom_search&lowestPrice=null"},
  };
  // The URL list is cleared per case so ElementsAre sees only what that case opened. The http
  // exchanges are kept across cases for the final check.
  for (const auto& c : cases) {
    workspace.urls.clear();
    run(c.service, c.intent, c.sceneSlots);
    // An empty url means the scene must open nothing, not even a fallback search.
    if (c.url.empty()) {
      EXPECT_THAT(workspace.urls, IsEmpty()) << c.service;
    } else {
      EXPECT_THAT(workspace.urls, ElementsAre(c.url)) << c.service;
    }
  }
  // Weather here names a city and the flight case names both ends, so none of these cases should
  // start the IP look-up.
  EXPECT_THAT(http.exchanges, IsEmpty()) << "no scene above needs the local city";
}

// readTrip gathers the place slots and places resolves them. Inside an end, an area beats a city
// and a city beats a province, whatever order the slots came in. Every 市 is removed, so 市中市
// becomes 中. A missing start takes the second argument, here 合肥.
TEST_F(SceneTest, TravelSceneReadsPlacesByTheRules) {
  struct Case {
    const char* what;
    SceneSlots sceneSlots;
    std::string from, to;
  } cases[] = {
      {"an area overrides a named city",
       sceneSlots({{"startLoc.cityAddr", "北京"},
                   {"startLoc.areaAddr", "海淀"},
                   {"endLoc.areaAddr", "浦东"}}),
       "海淀", "浦东"},
      {"an end city beats an end province named before it",
       sceneSlots({{"startLoc.cityAddr", "北京"},
                   {"endLoc.provinceAddr", "广东"},
                   {"endLoc.cityAddr", "上海"},
                   {"endLoc.provinceAddr", "浙江"}}),
       "北京", "上海"},
      {"an end province alone", sceneSlots({{"endLoc.provinceAddr", "广东"}}), "合肥", "广东"},
      {"every 市 goes",
       sceneSlots({{"startLoc.cityAddr", "市中市"}, {"endLoc.cityAddr", "三亚市"}}), "中", "三亚"},
  };
  for (const auto& c : cases) {
    const auto trip = QvTravelScene::readTrip(c.sceneSlots);
    // With only an end province named, the start is the 合肥 passed here.
    EXPECT_EQ(QvTravelScene::places(trip, "合肥"), std::make_pair(c.from, c.to)) << c.what;
  }
}

// The weather scene opens nothing until the two look-ups finish. The second look-up carries the IP
// from the first answer and a key from the fixture.
TEST_F(SceneTest, LocalCityIsLookedUpOnceWhenAPlaceIsCurrentOrMissing) {
  run("weather", "", sceneSlots({{"location.city", "CURRENT_CITY"}}));
  // Only the IP request exists at first, because the location request needs its answer.
  ASSERT_EQ(http.exchanges.size(), 1u);
  EXPECT_EQ(http.exchanges[0].request.url, "http://ip.test/dyndns/getip");
  EXPECT_THAT(workspace.urls, IsEmpty()) << "the search waits for the city";
  answerLocalPlace("203.0.113.7", "CN|\\u5317\\u4eac|\\u5317\\u4eac\\u5e02|None|0|0");
  ASSERT_EQ(http.exchanges.size(), 2u);
  EXPECT_EQ(http.exchanges[1].request.url,
            "http://where.test/location/ip?ak=the-key&ip=203.0.113.7");
  EXPECT_THAT(workspace.urls,
              ElementsAre("https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd="
                          "%E5%8C%97%E4%BA%AC%E5%B8%82%E5%A4%A9%E6%B0%94"));

  // Known now: a train from here needs no look-up, and 市 is dropped from the local city too.
  workspace.urls.clear();
  run("train", "",
      sceneSlots({{"startLoc.cityAddr", "CURRENT_CITY"}, {"endLoc.cityAddr", "上海"}}));
  // The count stays at two because the city learned above is reused, so the train scene makes no
  // new request.
  EXPECT_EQ(http.exchanges.size(), 2u);
  EXPECT_THAT(workspace.urls,
              ElementsAre("https://train.qunar.com/stationToStation.htm?fromStation="
                          "%E5%8C%97%E4%BA%AC&toStation=%E4%B8%8A%E6%B5%B7&date=2024-03-05"));
}

// With no city slot the weather scene asks for the local city. A failed or rejected look-up does
// not block the search, and nothing is cached, so the next use asks again.
TEST_F(SceneTest, AFailedLookUpIsTriedAgainOnTheNextUse) {
  run("weather", "", {});
  loop.runUntilIdle();
  // A connection failure on the IP request ends the wait. The weather search is then opened with
  // no place in it.
  http.fail(0, platform::HttpError::Connect);
  loop.runUntilIdle();
  // Without a city the weather of nowhere in particular is searched.
  EXPECT_THAT(workspace.urls,
              ElementsAre("https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd="
                          "%E5%A4%A9%E6%B0%94"));
  // This is a second IP request, exchange 1, which shows the earlier failure was not remembered.
  run("weather", "", {});
  ASSERT_EQ(http.exchanges.size(), 2u);
  // An answer that is not an address is not believed.
  http.answer(1, 200, "<html>1.2.3.4</html>");
  loop.runUntilIdle();
  // parseIp rejects the body, so no location request follows it.
  EXPECT_EQ(http.exchanges.size(), 2u) << "no location look-up for a bad address";
  // The URL list was not cleared, so two means the second weather search also opened without a
  // city.
  EXPECT_EQ(workspace.urls.size(), 2u);
}

// parseLocation reads the address string, splits it on |, and returns the second and third parts.
// Fewer than three parts, a non-string address, a missing key or non-JSON text all give nullopt.
TEST(NativeInfoParsing, LocationNeedsThreeParts) {
  struct Case {
    const char* body;
    std::optional<std::pair<std::string, std::string>> place;
  } cases[] = {
      {R"({"address":"CN|安徽|合肥|None"})", std::make_pair("安徽", "合肥")},
      {R"({"address":"CN|\\u5b89\\u5fbd|\\u5408\\u80a5"})", std::make_pair("安徽", "合肥")},
      {R"({"address":"CN|安徽"})", std::nullopt},
      {R"({"address":5})", std::nullopt},
      {R"({"status":1})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QvNativeInfo::parseLocation(c.body), c.place) << c.body;
  EXPECT_EQ(QvNativeInfo::replaceUnicode("a\\r\\nb\\ud800c\\u00e9"), "a\nbcé");
  // The trailing newline is trimmed and an IPv6 address is accepted. Any extra text or an empty
  // body is rejected.
  EXPECT_EQ(QvNativeInfo::parseIp("2001:db8::1\n"), "2001:db8::1");
  EXPECT_EQ(QvNativeInfo::parseIp("1.2.3.4; rm"), std::nullopt);
  EXPECT_EQ(QvNativeInfo::parseIp(""), std::nullopt);
}

// Desktop ids from targetFor are tried in the candidate list's order, not the set's order, so qq音乐
// starts qqmusic although qq is also installed. Next comes an entry carrying the spoken name,
// recorded as named:NAME. After that, an unknown name is searched on the web, while the 微信 case
// opens nothing.
TEST_F(SceneTest, ApplicationSceneStartsTheFirstInstalledCandidateOrTheNamedEntry) {
  struct Case {
    const char* app;
    std::set<std::string> installedIds;
    std::set<std::string> installedNames;
    std::vector<std::string> started;
    std::vector<std::string> urls;
  } cases[] = {
      {"计算器", {"org.kde.kcalc", "gnome-calculator"}, {}, {"gnome-calculator"}, {}},
      {"qq音乐", {"qq", "qqmusic"}, {}, {"qqmusic"}, {}},
      {"qq", {"qq", "qqmusic"}, {}, {"qq"}, {}},
      // A well-known application installed under another id: its entry still carries the name.
      {"微信", {}, {"微信"}, {"named:微信"}, {}},
      {"微信", {}, {}, {}, {}},
      {"记账本", {}, {"记账本"}, {"named:记账本"}, {}},
      {"记账本",
       {},
       {},
       {},
       {"https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd=%E8%AE%B0%E8%B4%A6%E6%9C%AC"}},
      {"邮件", {"org.gnome.Evolution"}, {"邮件"}, {}, {}},
  };
  for (const auto& c : cases) {
    workspace.installedIds = c.installedIds;
    workspace.installedNames = c.installedNames;
    workspace.started.clear();
    workspace.urls.clear();
    run("QUORVEL.application", "", sceneSlots({{"application", c.app}}));
    EXPECT_EQ(workspace.started, c.started) << c.app;
    EXPECT_EQ(workspace.urls, c.urls) << c.app;
  }
  // targetFor can be queried directly; here its calculator candidates must include this id.
  EXPECT_THAT(QvApplicationScene::targetFor("计算器").desktopIds,
              ::testing::Contains("org.gnome.Calculator"));
}

// The website scene asks a look-up service with the name as one escaped query value. It opens the
// returned url only when it is a string with an http or https scheme, in any letter case, a host,
// no spaces and nothing before the scheme.
TEST_F(SceneTest, WebSceneOpensOnlyAWebAddressFromTheLookUp) {
  struct Case {
    const char* body;
    bool opened;
  } cases[] = {
      {R"({"url":"https://www.example.com/a?b=c"})", true},
      {R"({"url":"HTTP://example.com"})", true},
      {R"({"url":"file:///etc/passwd"})", false},
      {R"x({"url":"javascript:alert(1)"})x", false},
      {R"({"url":"http://"})", false},
      {R"({"url":"http://a b"})", false},
      {R"({"url":"-http://x"})", false},
      {R"({"url":7})", false},
      {R"({"name":"x"})", false},
      {"<html>", false},
  };
  for (const auto& c : cases) {
    workspace.urls.clear();
    // Exchanges build up across cases, so each case answers the request that its own run adds.
    const std::size_t index = http.exchanges.size();
    run("QUORVEL.website", "", sceneSlots({{"website", "a&b=c/d"}}));
    ASSERT_EQ(http.exchanges.size(), index + 1);
    EXPECT_EQ(http.exchanges[index].request.url,
              "http://sites.test/mac/data/website/url?websiteName=a%26b%3Dc%2Fd");
    http.answer(index, 200, c.body);
    loop.runUntilIdle();
    EXPECT_EQ(workspace.urls.size(), c.opened ? 1u : 0u) << c.body;
  }
  // A refused address is logged with the address itself.
  EXPECT_THAT(logMessages(), ::testing::Contains("拒绝打开的网址：file:///etc/passwd"));
  workspace.urls.clear();
  // QUORVEL.life with intent website reaches the same scene. A timed-out look-up opens nothing.
  run("QUORVEL.life", "website", sceneSlots({{"website", "百度"}}));
  http.fail(http.exchanges.size() - 1, platform::HttpError::Timeout);
  loop.runUntilIdle();
  EXPECT_THAT(workspace.urls, IsEmpty());
}

// QUORVEL.life with an intent it has no scene for gives none, while an unknown or differently
// cased service gives unknownService.
TEST(SceneDispatch, ChoosesByServiceAndForTheCombinedSkillByIntent) {
  EXPECT_EQ(chooseScene("QUORVEL.life", "music").kind, SceneChoice::none);
  EXPECT_EQ(chooseScene("QUORVEL.life", "website").consoleLine, "+++网页场景+++");
  EXPECT_EQ(chooseScene("datetimeX", "").consoleLine, "+++日历场景+++");
  EXPECT_EQ(chooseScene("Weather", "").kind, SceneChoice::unknownService) << "case-sensitive";
  EXPECT_EQ(chooseScene("cookbook", "").kind, SceneChoice::unknownService);
}

}  // namespace
