// The translation clients on virtual time, with a fake HttpClient answering.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "CoreFixture.h"
#include "FakeHttpClient.h"
#include "RecordingTranslateDelegate.h"
#include "core/FormEncoding.h"
#include "core/MD5Util.h"
#include "translate/BaiduTraTool.h"
#include "translate/QvTranslateTool.h"
#include "translate/TranslationEngineChoice.h"

namespace {

using platform::HttpError;
using Form = std::map<std::string, std::string>;

// Mixes every character form encoding must escape: '&' and '=' split fields, '+' decodes as a
// space, '%' starts an escape, and the emoji is several UTF-8 bytes. A field that decodes back
// equal to this shows each one was encoded.
const std::string kTrickyText = "Tom & Jerry + 50% = 🐱 a=b";

// Reachability comes from a field the test can flip. EmptyTextAndNoNetwork sets it false to check
// that clients refuse to send. No MAC address is ever offered.
struct FakeNetwork : platform::NetworkInfo {
  bool isReachable() const override { return reachable; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
  bool reachable = true;
};

// Deterministic randomness that still differs between calls, which lets the API test check that
// each request gets a fresh salt. Each byte is the incremented counter times 37, truncated to 8
// bits: filling 2 bytes first gives 37 and 74, then 111 and 148.
struct CountingRandom : platform::SecureRandom {
  bool fill(uint8_t* data, std::size_t size) override {
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(++counter * 37);
    return true;
  }
  int counter = 0;
};

// Strict: a body that is not a well-formed form fails the test.
Form decodeBody(const std::string& body) {
  // A decode failure is non-fatal, so whatever fields holds is still returned. The std::map lets
  // tests index fields by name; a missing name reads as an empty string.
  FormEncoding::Fields fields;
  EXPECT_TRUE(FormEncoding::decodeForm(body, fields)) << body;
  return Form(fields.begin(), fields.end());
}

// Undoes the relay's scrambling of the identity text.
std::string unscramble(const std::string& sign, const std::string& key) {
  // XORs each byte with the key, cycling through it, so the key must not be empty or i %
  // key.size() divides by zero. Where the XOR would give 0x00, 0x1A or 0xFF the byte is kept as
  // is. The result only parses as JSON if the relay's scrambling treats those bytes the same way.
  std::string out;
  for (std::size_t i = 0; i < sign.size(); ++i) {
    const auto c = static_cast<uint8_t>(sign[i]);
    const auto x = static_cast<uint8_t>(c ^ static_cast<uint8_t>(key[i % key.size()]));
    out.push_back(static_cast<char>((x == 0x00 || x == 0x1A || x == 0xFF) ? c : x));
  }
  return out;
}

class TranslatorTest : public ::testing::Test {
 protected:
  // network_ installs the loop's clock, the loop, the center and the fake network as core services
  // for the fixture's lifetime. It is declared after fx and network, so both already exist when it
  // is built.
  TranslatorTest()
      : network_(core::CoreServices{&fx.loop.clock(), &fx.loop, &fx.center, &network}) {}

  // Each client gets the fake HTTP client, the fixture loop, the default endpoint for the role,
  // the counting random source and the recording delegate. Every client in a test shares http and
  // delegate, so http.exchanges numbers requests across all clients in the order they were sent.
  template <typename Tool>
  std::unique_ptr<Tool> make(const char* role) {
    auto tool = std::make_unique<Tool>(
        Translator::Services{http, fx.loop, ServiceEndpoints::defaults().get(role), &random});
    tool->set_delegate(&delegate);
    return tool;
  }
  std::unique_ptr<QvTranslateTool> relay() {
    return make<QvTranslateTool>(ServiceEndpoints::kTranslateRelay);
  }
  std::unique_ptr<BaiduTraTool> api() {
    return make<BaiduTraTool>(ServiceEndpoints::kTranslateApi);
  }

  // rfind(start, 0) only matches at position 0, so this is a prefix test on any captured log of
  // the given type.
  bool logged(int64_t type, const std::string& start) const {
    for (const auto& log : fx.logs()) {
      if (log.type == type && log.message.rfind(start, 0) == 0) return true;
    }
    return false;
  }

  testsupport::CoreFixture fx;
  FakeNetwork network;
  core::ScopedCoreServices network_;
  testsupport::FakeHttpClient http;
  CountingRandom random;
  RecordingTranslateDelegate delegate;
};

TEST_F(TranslatorTest, RelayRequestIsSignedAndEveryValueArrivesIntact) {
  auto tool = relay();
  tool->trans(kTrickyText, kSelectTextTranslation, false, "en", "zh");
  ASSERT_EQ(http.exchanges.size(), 1u);
  const auto& request = http.exchanges[0].request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://api.quorvel.com/baidu/translateText");
  EXPECT_EQ(request.idleTimeoutMs, 10000);
  EXPECT_EQ(request.headers,
            (std::vector<std::pair<std::string, std::string>>{
                {"Accept", "application/json"},
                {"Content-Type", "application/x-www-form-urlencoded;charset=utf-8"}}));
  Form form = decodeBody(request.body);
  EXPECT_EQ(form["text"], kTrickyText);
  EXPECT_EQ(form["from"], "en");
  EXPECT_EQ(form["to"], "zh");
  const auto identity = nlohmann::json::parse(
      unscramble(form["sign"], QvTranslateTool::kDefaultSignKey), nullptr, false);
  ASSERT_TRUE(identity.is_object()) << "sign does not unscramble to the identity";
  EXPECT_EQ(identity["userId"], "0");
  // The loop is drained before the log check, so anything the client posted has run by then.
  fx.loop.runUntilIdle();
  EXPECT_TRUE(logged(9, "翻译原文：" + kTrickyText));
}

// Each case answers the one request differently. The reason prefixes rank the failures: 1 for a
// transport failure or HTTP error, 2 when the body is not JSON, 3 for JSON without a usable
// retCode (including a bare string), and 4 when retCode is not "0000".
TEST_F(TranslatorTest, RelayAnswersAndFailuresReachTheDelegate) {
  struct Case {
    const char* name;
    long status;
    const char* body;
    HttpError error;
    bool ok;
    const char* text;  // translation, or the start of the failure's reason
  } cases[] = {
      {"success", 200, R"({"retCode":"0000","content":"你好"})", HttpError::None, true, "你好"},
      {"service error", 200, R"({"retCode":"0001","msg":"bad"})", HttpError::None, false,
       "翻译结果错误4"},
      {"no retCode", 200, R"({"content":"x"})", HttpError::None, false, "翻译结果错误3"},
      {"fragment", 200, R"("0000")", HttpError::None, false, "翻译结果错误3"},
      {"not JSON", 200, "<html>busy</html>", HttpError::None, false, "翻译结果错误2"},
      {"HTTP 500", 500, "oops", HttpError::None, false, "翻译结果错误1 HTTP 500"},
      {"time-out", 0, "", HttpError::Timeout, false, "翻译结果错误1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.calls.clear();
    auto tool = relay();
    tool->trans("hello", kVoiceTranslation, true, "en", "zh");
    // The latest exchange belongs to this iteration's client, because earlier iterations' requests
    // stay in the shared list.
    const std::size_t index = http.exchanges.size() - 1;
    if (c.error == HttpError::None) {
      http.answer(index, c.status, c.body);
    } else {
      http.fail(index, c.error);
    }
    fx.loop.runUntilIdle();
    ASSERT_EQ(delegate.calls.size(), 1u);
    const auto& call = delegate.calls[0];
    EXPECT_EQ(call.ok, c.ok);
    EXPECT_EQ(call.text.rfind(c.text, 0), 0u) << call.text;
    EXPECT_EQ(call.originalText, "hello");
    EXPECT_EQ(call.type, kVoiceTranslation);
    EXPECT_TRUE(call.last);
    if (!c.ok) {
      EXPECT_TRUE(logged(13, c.text));
    }
    // Success or failure, the client keeps no request once it has answered.
    EXPECT_EQ(tool->pendingCount(), 0u);
  }
}

// Empty text sends nothing. The API client still reports an empty success, but only after the loop
// runs; the relay stays silent. With the network down, both clients report a failure without
// sending and log type 15.
TEST_F(TranslatorTest, EmptyTextAndNoNetwork) {
  auto relayTool = relay();
  auto apiTool = api();
  relayTool->trans("", kVoiceTranslation, false, "zh", "en");
  apiTool->trans("", kSelectTextTranslation, true, "zh", "en");
  EXPECT_TRUE(http.exchanges.empty());
  EXPECT_TRUE(delegate.calls.empty()) << "answers must not arrive inside trans()";
  fx.loop.runUntilIdle();
  ASSERT_EQ(delegate.calls.size(), 1u);  // the relay answers nothing
  EXPECT_TRUE(delegate.calls[0].ok);
  EXPECT_EQ(delegate.calls[0].text, "");
  // Only the API client's call was made with kSelectTextTranslation, which identifies it.
  EXPECT_EQ(delegate.calls[0].type, kSelectTextTranslation);

  network.reachable = false;
  delegate.calls.clear();
  relayTool->trans("a", kVoiceTranslation, false, "zh", "en");
  apiTool->trans("b", kVoiceTranslation, false, "zh", "en");
  fx.loop.runUntilIdle();
  EXPECT_TRUE(http.exchanges.empty());
  ASSERT_EQ(delegate.calls.size(), 2u);
  EXPECT_FALSE(delegate.calls[0].ok);
  EXPECT_EQ(delegate.calls[0].originalText, "a");
  EXPECT_FALSE(delegate.calls[1].ok);
  EXPECT_TRUE(logged(15, "当前网络不可用，请检查"));
}

// Answers arrive in reverse order. Each delivery still carries its own originalText and last flag,
// so context is kept per request, not taken from the latest trans call.
TEST_F(TranslatorTest, EachAnswerCarriesItsOwnRequestsContext) {
  auto tool = relay();
  tool->trans("first", kSelectTextTranslation, false, "en", "zh");
  tool->trans("second", kSelectTextTranslation, true, "en", "zh");
  http.answer(1, 200, R"({"retCode":"0000","content":"二"})");
  fx.loop.runUntilIdle();
  http.answer(0, 200, R"({"retCode":"0000","content":"一"})");
  fx.loop.runUntilIdle();
  ASSERT_EQ(delegate.calls.size(), 2u);
  EXPECT_EQ(delegate.calls[0].text, "二");
  EXPECT_EQ(delegate.calls[0].originalText, "second");
  EXPECT_TRUE(delegate.calls[0].last);
  EXPECT_EQ(delegate.calls[1].text, "一");
  EXPECT_EQ(delegate.calls[1].originalText, "first");
  EXPECT_FALSE(delegate.calls[1].last);
}

// Trace: C is answered first but held because A and B are open, while S is delivered at once. B's
// HTTP 500 is held behind A. Answering A then releases A, B as a failure, and C, in request order.
TEST_F(TranslatorTest, VoiceAnswersKeepRequestOrderWithoutHoldingOthers) {
  auto tool = relay();
  tool->trans("A", kVoiceTranslation, false, "en", "zh");
  tool->trans("B", kVoiceTranslation, false, "en", "zh");
  tool->trans("S", kSelectTextTranslation, false, "en", "zh");
  tool->trans("C", kVoiceTranslation, true, "en", "zh");
  auto ok = [](const char* text) {
    return std::string(R"({"retCode":"0000","content":")") + text + "\"}";
  };
  http.answer(3, 200, ok("c"));
  http.answer(2, 200, ok("s"));
  fx.loop.runUntilIdle();
  // The selection's answer is not held behind the voice requests; C waits for A and B.
  ASSERT_EQ(delegate.calls.size(), 1u);
  EXPECT_EQ(delegate.calls[0].originalText, "S");
  http.answer(1, 500, "down");
  fx.loop.runUntilIdle();
  EXPECT_EQ(delegate.calls.size(), 1u);
  http.answer(0, 200, ok("a"));
  fx.loop.runUntilIdle();
  std::vector<std::pair<bool, std::string>> order;
  for (const auto& call : delegate.calls) order.emplace_back(call.ok, call.originalText);
  EXPECT_EQ(order, (std::vector<std::pair<bool, std::string>>{
                       {true, "S"}, {true, "A"}, {false, "B"}, {true, "C"}}));
}

TEST_F(TranslatorTest, DestroyedClientCancelsAndStaysSilent) {
  auto tool = relay();
  tool->trans("a", kVoiceTranslation, false, "en", "zh");
  http.answer(0, 200, R"({"retCode":"0000","content":"x"})");  // posted, not yet run
  tool->trans("b", kVoiceTranslation, false, "en", "zh");
  tool.reset();
  EXPECT_TRUE(http.isCancelled(0));
  EXPECT_TRUE(http.isCancelled(1));
  // The answer already queued for exchange 0 runs here but reaches no delegate.
  fx.loop.runUntilIdle();
  EXPECT_TRUE(delegate.calls.empty());
}

// Both requests have identical text. The salts still differ because CountingRandom advances
// between fills. The sign is checked as the MD5 of app id, text, salt and key, concatenated in
// that order.
TEST_F(TranslatorTest, ApiRequestIsSignedWithAFreshSaltAndEncoded) {
  auto tool = api();
  tool->trans(kTrickyText, kVoiceTranslation, false, "auto", "zh");
  tool->trans(kTrickyText, kVoiceTranslation, false, "auto", "zh");
  ASSERT_EQ(http.exchanges.size(), 2u);
  EXPECT_EQ(http.exchanges[0].request.url, "https://fanyi-api.baidu.com/api/trans/vip/translate");
  Form first = decodeBody(http.exchanges[0].request.body);
  Form second = decodeBody(http.exchanges[1].request.body);
  EXPECT_EQ(first["q"], kTrickyText);
  EXPECT_EQ(first["from"], "auto");
  EXPECT_EQ(first["to"], "zh");
  EXPECT_EQ(first["appid"], "61728556185633416");
  EXPECT_EQ(first["sign"],
            MD5Util::md5(first["appid"] + kTrickyText + first["salt"] + "Ab12Cd34Ef56Gh78Ij90"));
  EXPECT_NE(first["salt"], second["salt"]);
  // The salt must come from the random source, not be this fixed string.
  EXPECT_NE(first["salt"], "1122334455");
}

// The dst pieces are joined in order: "一" and "二" give "一二". error_code is reported whether it is
// a string or a number. An empty trans_result and a non-JSON body are both failures, each with its
// own reason.
TEST_F(TranslatorTest, ApiAnswersJoinPiecesAndReportErrorCodes) {
  struct Case {
    const char* body;
    bool ok;
    const char* text;
  } cases[] = {
      {R"({"trans_result":[{"src":"a","dst":"一"},{"src":"b","dst":"二"}]})", true, "一二"},
      {R"({"error_code":"54001","error_msg":"Invalid Sign"})", false, "翻译服务错误 54001"},
      {R"({"error_code":52003})", false, "翻译服务错误 52003"},
      {R"({"trans_result":[]})", false, "翻译结果为空"},
      {"not json", false, "翻译结果无法解析"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    delegate.calls.clear();
    auto tool = api();
    tool->trans("ab", kSelectTextTranslation, false, "en", "zh");
    http.answer(http.exchanges.size() - 1, 200, c.body);
    fx.loop.runUntilIdle();
    ASSERT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(delegate.calls[0].ok, c.ok);
    EXPECT_EQ(delegate.calls[0].text.rfind(c.text, 0), 0u) << delegate.calls[0].text;
  }
}

// "api" picks the API engine only when the configuration gives an app id; the secret may be
// missing. An empty preference, or the default placeholder configuration, gives the relay.
TEST(TranslationEngineChoiceTest, GeneralApiOnlyWithTheUsersOwnAccount) {
  const auto own =
      ServiceEndpoints::fromJson(R"({"translate_api": {"app_id": "mine", "secret_key": "s"}})");
  const auto halfGiven = ServiceEndpoints::fromJson(R"({"translate_api": {"app_id": "mine"}})");
  const auto placeholders = ServiceEndpoints::defaults();
  EXPECT_EQ(TranslationEngineChoice::choose(own, "api"), TranslationEngine::api);
  EXPECT_EQ(TranslationEngineChoice::choose(own, ""), TranslationEngine::relay);
  EXPECT_EQ(TranslationEngineChoice::choose(halfGiven, "api"), TranslationEngine::api);
  EXPECT_EQ(TranslationEngineChoice::choose(placeholders, "api"), TranslationEngine::relay);
}

}  // namespace
