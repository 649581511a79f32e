/*
 * Tests the semantic-service client: building the signed request, the fresh auth id, and, through
 * ControlFixture's fake HTTP and virtual-time loop, the whole path. sendToAiui first waits for the
 * public-address and location look-ups, then posts the sentence with the address in its
 * parameters. dealData turns each result of the answer into URLs opened in the recording
 * workspace, a call that shows the main window, or log lines. Requests are answered or failed by
 * their index in http.exchanges, in the order they were sent.
 */
#include "control/QvAIUIUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "ControlFixture.h"
#include "control/ControlHandOver.h"
#include "core/MD5Util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ControlFixture;

std::string header(const platform::HttpRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

// Builds the expected search URL for a query that is already percent-encoded.
std::string search(const std::string& escaped) {
  return "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd=" + escaped;
}

TEST(SemanticRequest, IsSignedOverTheBase64Parameters) {
  const ServiceEndpoint semantic{"https", "aiui.test", {{"app_id", "app-1"}, {"api_key", "key-1"}}};
  // The third argument is auth id, client IP and time in seconds, all fixed so the headers are the
  // same on every run.
  const auto request = QvAIUIUtils::buildRequest(
      semantic, "打开计算器", {"0123456789abcdef0123456789abcdef", "203.0.113.7", 1709629623});
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://aiui.test/v2/aiui");
  EXPECT_EQ(request.body, "打开计算器");
  EXPECT_EQ(header(request, "Content-Type"), "application/json");
  EXPECT_EQ(header(request, "X-Appid"), "app-1");
  EXPECT_EQ(header(request, "X-CurTime"), "1709629623");
  // Worked out by hand from the compact JSON text of the four members, in order.
  EXPECT_EQ(header(request, "X-Param"),
            "eyJzY2VuZSI6Im1haW5fYm94IiwiYXV0aF9pZCI6IjAxMjM0NTY3ODlhYmNkZWYwMTIzNDU2Nzg5YWJjZGVm"
            "IiwiY2xpZW50X2lwIjoiMjAzLjAuMTEzLjciLCJkYXRhX3R5cGUiOiJ0ZXh0In0=");
  // The checksum is the MD5 of api_key, X-CurTime and X-Param joined in that order, as the client
  // test below recomputes.
  EXPECT_EQ(header(request, "X-CheckSum"), "48f7e56b27697c46189dd36273d86c33");
  EXPECT_EQ(request.connectTimeoutMs, 10000);
  EXPECT_EQ(request.idleTimeoutMs, 10000);
}

TEST(SemanticRequest, ParametersStayJsonWhateverTheyHold) {
  const auto request =
      QvAIUIUtils::buildRequest({"http", "h", {}}, "x", {"id", R"(1.2.3.4","scene":"evil)", 1});
  const auto decoded = MD5Util::base64Decode(header(request, "X-Param"));
  ASSERT_TRUE(decoded);
  const auto param = nlohmann::json::parse(std::string(decoded->begin(), decoded->end()));
  EXPECT_EQ(param.size(), 4u);
  EXPECT_EQ(param["scene"], "main_box");
  EXPECT_EQ(param["client_ip"], R"(1.2.3.4","scene":"evil)");
}

TEST(SemanticRequest, AuthIdIsAFreshUuid) {
  // Matches the version-4 UUID layout; the second call differing shows the value is not constant.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string first = QvAIUIUtils::createUUID();
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  EXPECT_NE(first, QvAIUIUtils::createUUID());
}

class SemanticClientTest : public ControlFixture, public ::testing::Test {
 protected:
  // Feeds a body straight to dealData, bypassing HTTP, then runs the loop so any posted actions
  // take effect.
  void deal(const std::string& body) {
    QvAIUIUtils::dealData(services, body);
    loop.runUntilIdle();
  }
  // Wraps result objects in the success envelope as the data array.
  static std::string answer(const std::string& results) {
    return R"({"code":"0","desc":"success","data":[)" + results + "]}";
  }
};

TEST_F(SemanticClientTest, SendsTheSentenceWithTheLocalAddressAndDispatchesTheAnswer) {
  QvAIUIUtils::sendToAiui(services, "我想在京东上买手机");
  ASSERT_EQ(http.exchanges.size(), 1u) << "the sentence waits for the public address";
  // Answers the IP look-up, whose body ends in a newline, then the location look-up; only then
  // does the sentence go out, as exchange 2.
  answerLocalPlace("203.0.113.7", "CN|安徽|合肥|None");
  ASSERT_EQ(http.exchanges.size(), 3u);
  const auto& request = http.exchanges[2].request;
  EXPECT_EQ(request.url, "http://aiui.test/v2/aiui");
  EXPECT_EQ(request.body, "我想在京东上买手机");
  const auto decoded = MD5Util::base64Decode(header(request, "X-Param"));
  ASSERT_TRUE(decoded);
  const auto param = nlohmann::json::parse(std::string(decoded->begin(), decoded->end()));
  EXPECT_EQ(param["client_ip"], "203.0.113.7");
  // Here auth_id is 32 hex digits with no dashes, unlike the layout createUUID returns.
  EXPECT_TRUE(std::regex_match(param["auth_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(header(request, "X-CurTime"), "1709629623");
  EXPECT_EQ(header(request, "X-CheckSum"),
            MD5Util::md5("key-1" + std::string("1709629623") + header(request, "X-Param")));

  // A shopping result with website and commodity slots becomes a search URL with the commodity
  // percent-encoded as UTF-8.
  http.answer(2, 200, answer(R"({"intent":{"rc":0,"text":"我想在京东上买手机",
      "service":"QUORVEL.shopping","semantic":[{"intent":"buy","slots":[
      {"name":"website","value":"京东","normValue":"京东"},
      {"name":"commodity","value":"手机","normValue":"手机"}]}]}})"));
  loop.runUntilIdle();
  EXPECT_THAT(workspace.urls,
              ElementsAre("http://search.jd.com/Search?enc=utf-8&keyword=%E6%89%8B%E6%9C%BA"));
  EXPECT_THAT(logMessages(), ElementsAre("AIUI正在处理...", "AIUI结果返回： 京东 / 手机"));
}

TEST_F(SemanticClientTest, WithoutAnAddressOrAnAnswerOnlyTheLogTells) {
  // An empty sentence starts no request at all.
  QvAIUIUtils::sendToAiui(services, "");
  loop.runUntilIdle();
  EXPECT_THAT(http.exchanges, IsEmpty());

  QvAIUIUtils::sendToAiui(services, "打开百度");
  loop.runUntilIdle();
  // The IP look-up fails, so no location look-up follows, and the sentence goes out with an empty
  // client_ip.
  http.fail(0, platform::HttpError::Connect);
  loop.runUntilIdle();
  ASSERT_EQ(http.exchanges.size(), 2u) << "the sentence still goes out without an address";
  const auto decoded = MD5Util::base64Decode(header(http.exchanges[1].request, "X-Param"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(nlohmann::json::parse(std::string(decoded->begin(), decoded->end()))["client_ip"], "");
  // A failed semantic request leads to the no-result log line and opens nothing.
  http.fail(1, platform::HttpError::Timeout);
  loop.runUntilIdle();
  EXPECT_THAT(workspace.urls, IsEmpty());
  EXPECT_THAT(logMessages(), ElementsAre("AIUI正在处理...", "AIUI无结果返回"));
}

TEST_F(SemanticClientTest, GivesUpTenSecondsAfterAskingEvenWhenTheAnswerTrickles) {
  QvAIUIUtils::sendToAiui(services, "打开百度");
  answerLocalPlace("203.0.113.7", "CN|安徽|合肥");
  ASSERT_EQ(http.exchanges.size(), 3u);
  // The deadline counts from sending the sentence: one millisecond short of kTimeoutMs the request
  // is still live, at kTimeoutMs it is cancelled.
  loop.advance(QvAIUIUtils::kTimeoutMs - 1);
  EXPECT_FALSE(http.isCancelled(2));
  loop.advance(1);
  EXPECT_TRUE(http.isCancelled(2));
  EXPECT_THAT(logMessages(), ElementsAre("AIUI正在处理...", "AIUI无结果返回"));
  // An answer that still arrives is not acted on.
  http.answer(2, 200, answer(R"({"intent":{"rc":4,"text":"打开百度"}})"));
  loop.runUntilIdle();
  EXPECT_THAT(workspace.urls, IsEmpty());

  // In time, the answer wins and the deadline does nothing.
  QvAIUIUtils::sendToAiui(services, "红烧肉怎么做");
  // The address is cached from the first sentence, so this one goes out at once as exchange 3.
  loop.runUntilIdle();
  ASSERT_EQ(http.exchanges.size(), 4u) << "the address is known now";
  http.answer(3, 200, answer(R"({"intent":{"rc":4,"text":"红烧肉怎么做"}})"));
  // The answer is handled before the timer fires; the timer then cancels nothing and logs nothing,
  // leaving two log lines per sentence.
  loop.advance(QvAIUIUtils::kTimeoutMs);
  EXPECT_EQ(workspace.urls.size(), 1u);
  EXPECT_EQ(logMessages().size(), 4u);
}

TEST_F(SemanticClientTest, DispatchesEachResultByTheRules) {
  // The cases' sentence as it appears, percent-encoded, in a search URL.
  const std::string hongshaorou = "%E7%BA%A2%E7%83%A7%E8%82%89%E6%80%8E%E4%B9%88%E5%81%9A";
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> urls;
    int shown = 0;
  } cases[] = {
      {"nothing understood: search the sentence, ignore the semantic",
       answer(R"({"intent":{"rc":4,"text":"红烧肉怎么做","service":"news",
                  "semantic":[{"intent":"x","slots":[]}]}})"),
       {search(hongshaorou)}},
      {"a missing rc counts as not understood",
       answer(R"({"intent":{"text":"红烧肉怎么做"}})"),
       {search(hongshaorou)}},
      {"the first result that stops ends the answer",
       answer(R"({"intent":{"rc":4,"text":"红烧肉怎么做"}},{"intent":{"rc":4,"text":"x"}})"),
       {search(hongshaorou)}},
      {"each element of an unknown service searches",
       answer(R"({"intent":{"rc":0,"text":"红烧肉怎么做","service":"cookbook",
                  "semantic":[{"intent":"a","slots":[]},{"intent":"b","slots":[]}]}})"),
       {search(hongshaorou), search(hongshaorou)}},
      {"no service",
       answer(R"({"intent":{"rc":0,"text":"红烧肉怎么做","semantic":[{"intent":"a"}]}})"),
       {search(hongshaorou)}},
      {"the combined skill's music intent does nothing",
       answer(R"({"intent":{"rc":0,"text":"x","service":"QUORVEL.life",
                  "semantic":[{"intent":"music","slots":[]}]}})"),
       {}},
      {"no semantic does nothing",
       answer(R"({"intent":{"rc":0,"text":"x","service":"news"}})"),
       {}},
      {"the secretary is our own window", answer(R"({"intent":{"rc":0,"text":"秘书。"}})"), {}, 1},
      {"and with 打开", answer(R"({"intent":{"rc":4,"text":"打开秘书。"}})"), {}, 1},
      {"without the full stop it is a sentence like any",
       answer(R"({"intent":{"rc":4,"text":"秘书"}})"),
       {search("%E7%A7%98%E4%B9%A6")}},
      {"results go on after one that does not stop",
       answer(R"({"intent":{"rc":0,"text":"x","service":"news","semantic":[{"intent":"a"}]}},
                 {"intent":{"rc":0,"text":"y","service":"news",
                  "semantic":[{"intent":"a","slots":[{"name":"media","value":"网易"}]}]}})"),
       {"https://news.baidu.com/", "https://news.163.com/"}},
      {"not an answer", "<html>502</html>", {}},
      {"an answer without data", R"({"code":"10407"})", {}},
  };
  // The fixture lives across all cases, so the opened URLs and the window counter are reset before
  // each one.
  for (const auto& c : cases) {
    workspace.urls.clear();
    mainWindowShown = 0;
    deal(c.body);
    EXPECT_EQ(workspace.urls, c.urls) << c.what;
    EXPECT_EQ(mainWindowShown, c.shown) << c.what;
  }
}

TEST_F(SemanticClientTest, HandOverPostsAndReturnsAtOnce) {
  // handOver only posts work to the loop; the empty sentence is dropped, so just one look-up
  // appears once the loop runs.
  ControlHandOver handOver(services);
  handOver.handOver("");
  handOver.handOver("打开计算器");
  EXPECT_THAT(http.exchanges, IsEmpty());
  EXPECT_THAT(logs(), IsEmpty()) << "nothing runs on the caller's thread";
  loop.runUntilIdle();
  ASSERT_EQ(http.exchanges.size(), 1u);
  // The first request is the IP look-up; the sentence waits for the address.
  EXPECT_EQ(http.exchanges[0].request.url, "http://ip.test/dyndns/getip");
}

}  // namespace
