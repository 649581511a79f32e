// The maker's OCR service client and its answer, on virtual time with a fake HttpClient; the
// offline engine's queue with a fake recogniser.
#include <gtest/gtest.h>

#include <map>

#include "CoreFixture.h"
#include "FakeHttpClient.h"
#include "OcrFakes.h"
#include "core/FormEncoding.h"
#include "core/MD5Util.h"
#include "ocr/OcrAnswer.h"
#include "ocr/OfflineOcrEngine.h"
#include "ocr/QvOCRTransTool.h"

namespace {

using Kind = OcrResult::Kind;
using ocrtest::FakeNetwork;

// Keeps every answer with its tag, in the order the tool delivered them.
struct Recorded : QvOCRTransToolDelegate {
  void resultBack(uint64_t tag, OcrResult result) override {
    answers.emplace_back(tag, std::move(result));
  }
  std::vector<std::pair<uint64_t, OcrResult>> answers;
};

// Flattens lines to "ID:Content", so a lost or renumbered line shows up in the comparison, e.g.
// "1:Hello OCR".
std::vector<std::string> contents(const OcrResult& result) {
  std::vector<std::string> out;
  for (const auto& line : result.lines) out.push_back(line.ID + ":" + line.Content);
  return out;
}

TEST(OcrAnswerTest, ReadsEveryShapeOfAnswer) {
  struct Case {
    const char* name;
    std::string body;
    Kind kind;
    std::vector<std::string> lines;
  };
  // Escaped quotes, so these words can sit inside the JSON string value of "content" in the first
  // case.
  const std::string words =
      R"({\"words_result\": [{\"words\": \"Hello OCR\"}, {\"words\": \"你好世界\"}]})";
  const std::vector<Case> cases = {
      {"two lines",
       R"({"retCode": "0000", "content": ")" + words + R"("})",
       Kind::lines,
       {"1:Hello OCR", "2:你好世界"}},
      {"content as an object",
       R"({"retCode": "0000", "content": {"words_result": [{"words": "a"}]}})",
       Kind::lines,
       {"1:a"}},
      {"no lines", R"({"retCode": "0000", "content": "{\"words_result\": []}"})", Kind::lines, {}},
      {"no words_result", R"({"retCode": "0000", "content": "{}"})", Kind::lines, {}},
      {"bad elements skipped, numbering follows the kept lines",
       R"({"retCode": "0000", "content": "{\"words_result\": [7, {\"words\": 3}, {\"x\": 1}, {\"words\": \"b\"}]}"})",
       Kind::lines,
       {"1:b"}},
      {"service refuses", R"({"retCode": "1002", "msg": "sign check failed"})", Kind::noResult, {}},
      {"retCode as a number", R"({"retCode": 0, "content": "{}"})", Kind::noResult, {}},
      {"no content", R"({"retCode": "0000"})", Kind::error, {}},
      {"content not JSON", R"({"retCode": "0000", "content": "<html>"})", Kind::error, {}},
      {"content a number", R"({"retCode": "0000", "content": 5})", Kind::error, {}},
      {"not JSON", "<html><body>gateway busy</body></html>", Kind::error, {}},
      {"a JSON fragment", R"("0000")", Kind::error, {}},
      {"empty", "", Kind::error, {}},
  };
  // Each case is named in its failure message, so one broken shape does not hide the others.
  for (const Case& c : cases) {
    const OcrResult result = OcrAnswer::parse(c.body);
    EXPECT_EQ(result.kind, c.kind) << c.name;
    EXPECT_EQ(contents(result), c.lines) << c.name;
  }
}

class QvOCRTransToolTest : public ::testing::Test {
 protected:
  // fx and network are declared before services_, so they already exist when their addresses are
  // taken here.
  QvOCRTransToolTest()
      : services_(core::CoreServices{&fx.loop.clock(), &fx.loop, &fx.center, &network}) {}

  std::unique_ptr<QvOCRTransTool> make() {
    auto tool = std::make_unique<QvOCRTransTool>(QvOCRTransTool::Services{
        http, fx.loop, *workQueue, ServiceEndpoint{"http", "ocr.test:81", {}}});
    tool->set_ocrDelegate(&delegate);
    return tool;
  }
  bool logged(int64_t type, const std::string& text) const {
    for (const auto& log : fx.logs()) {
      // Both the type and the exact message must match.
      if (log.type == type && log.message == text) return true;
    }
    return false;
  }

  testsupport::CoreFixture fx;
  FakeNetwork network;
  core::ScopedCoreServices services_;
  testsupport::FakeHttpClient http;
  std::shared_ptr<platform::Loop> workQueue = fx.loop.queueFactory().makeSerialQueue("work");
  Recorded delegate;
};

TEST_F(QvOCRTransToolTest, SendsTheImageAndTheSignIntactInAFormBody) {
  auto tool = make();
  // Bytes whose Base64 has "+", "/" and "=" in it.
  const std::string image("\xfb\xff\xbf\x00\x01", 5);
  tool->trans(1, image);
  ASSERT_EQ(http.exchanges.size(), 1u);
  const platform::HttpRequest& request = http.exchanges[0].request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://ocr.test:81/baidu/baiduOcr");
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Accept", "application/json"},
      {"Content-Type", "application/x-www-form-urlencoded;charset=utf-8"}};
  EXPECT_EQ(request.headers, headers);
  // A "+" left raw in a form body reads as a space on the other side.
  EXPECT_EQ(request.body.find('+'), std::string::npos) << request.body;
  FormEncoding::Fields fields;
  ASSERT_TRUE(FormEncoding::decodeForm(request.body, fields)) << request.body;
  const std::map<std::string, std::string> form(fields.begin(), fields.end());
  EXPECT_EQ(form.at("image"), "+/+/AAE=");
  EXPECT_EQ(form.at("version"), "2");
  // The test signs again with the default key and expects the same value; the sign must also still
  // decode as Base64 after the form is decoded.
  EXPECT_EQ(form.at("sign"), QvOCRTransTool::sign(QvOCRTransTool::kDefaultSignKey));
  EXPECT_TRUE(MD5Util::base64Decode(form.at("sign")).has_value());
}

TEST_F(QvOCRTransToolTest, TheSignKeepsItsPlusSigns) {
  // The image is the first argument and the sign the second, so they come back as fields 0 and 1.
  const std::string body = QvOCRTransTool::requestBody("a+b/c=", "x+y/z==");
  FormEncoding::Fields fields;
  ASSERT_TRUE(FormEncoding::decodeForm(body, fields)) << body;
  EXPECT_EQ(fields.at(0).second, "a+b/c=");
  EXPECT_EQ(fields.at(1).second, "x+y/z==");
  EXPECT_EQ(body.find('+'), std::string::npos);
}

TEST_F(QvOCRTransToolTest, TheAnswerIsReadOnTheWorkQueueAndDeliveredWithItsTag) {
  auto tool = make();
  tool->trans(7, "png");
  ASSERT_EQ(http.exchanges.size(), 1u);
  // The exchange is tied to the work queue, so the HTTP answer is read there rather than on the
  // main loop.
  EXPECT_EQ(http.exchanges[0].loop, workQueue.get());
  http.answer(0, 200,
              R"({"retCode": "0000", "content": "{\"words_result\": [{\"words\": \"x\"}]}"})");
  // Runs both the work queue and the main loop, so the parsed answer reaches the delegate with tag
  // 7 and the single line "1:x".
  fx.loop.runUntilIdle();
  ASSERT_EQ(delegate.answers.size(), 1u);
  EXPECT_EQ(delegate.answers[0].first, 7u);
  EXPECT_EQ(contents(delegate.answers[0].second), std::vector<std::string>{"1:x"});
}

TEST_F(QvOCRTransToolTest, FailuresAreReportedAtOnceNotAfterTheTimeOut) {
  struct Case {
    const char* name;
    std::function<void(testsupport::FakeHttpClient&)> answer;
  };
  const std::vector<Case> cases = {
      {"connection refused", [](auto& h) { h.fail(0, platform::HttpError::Connect); }},
      {"transfer broke", [](auto& h) { h.fail(0, platform::HttpError::Transport); }},
      {"status 500", [](auto& h) { h.answer(0, 500, "emulated failure"); }},
  };
  for (const Case& c : cases) {
    // Each case starts from empty records and a new tool, so its request is exchange 0 and its
    // answer is the only one.
    http.exchanges.clear();
    delegate.answers.clear();
    auto tool = make();
    const int64_t start = fx.loop.nowMs();
    tool->trans(3, "png");
    c.answer(http);
    fx.loop.runUntilIdle();
    ASSERT_EQ(delegate.answers.size(), 1u) << c.name;
    EXPECT_EQ(delegate.answers[0].second.kind, Kind::failed) << c.name;
    // The virtual clock has not moved, so the failure was reported without waiting for the
    // time-out.
    EXPECT_EQ(fx.loop.nowMs(), start) << c.name;
    EXPECT_TRUE(logged(15, "ocr识别失败")) << c.name;
  }
}

TEST_F(QvOCRTransToolTest, WithoutNetworkNothingIsSentAndTheWindowHearsAtOnce) {
  network.reachable = false;
  auto tool = make();
  tool->trans(2, "png");
  // The answer is posted, not delivered from inside trans(); it arrives only once the loop runs.
  EXPECT_TRUE(delegate.answers.empty()) << "never from inside trans()";
  fx.loop.runUntilIdle();
  EXPECT_TRUE(http.exchanges.empty());
  ASSERT_EQ(delegate.answers.size(), 1u);
  EXPECT_EQ(delegate.answers[0].first, 2u);
  EXPECT_EQ(delegate.answers[0].second.kind, Kind::noNetwork);
  EXPECT_TRUE(logged(15, "当前网络不可用，请检查"));
}

TEST_F(QvOCRTransToolTest, DestroyedToolCancelsAndAnswersNothing) {
  auto tool = make();
  tool->trans(1, "png");
  tool.reset();
  EXPECT_TRUE(http.isCancelled(0));
  // Clears the cancel flag so the answer gets through the client as if it were already in flight;
  // the destroyed tool must still deliver nothing.
  http.exchanges[0].cancelled->store(false);  // an answer already on its way
  http.answer(0, 200, R"({"retCode": "0000", "content": "{}"})");
  fx.loop.runUntilIdle();
  EXPECT_TRUE(delegate.answers.empty());
}

// Reads "text:<lines separated by |>" as the recognised lines; counts what it read.
struct ScriptedLines : OcrLineRecognizer {
  explicit ScriptedLines(std::vector<std::string>* log) : seen(log) {}
  // Returns the whole input as one line and records each input it was asked to read.
  OcrResult recognize(const std::string& png) override {
    seen->push_back(png);
    return ocrtest::linesResult({png});
  }
  std::vector<std::string>* seen;
};

TEST(OfflineOcrEngineTest, ReadsOnItsQueueAndSkipsImagesOvertakenWhileWaiting) {
  testsupport::CoreFixture fx;
  std::vector<std::string> seen;
  auto queue = fx.loop.queueFactory().makeSerialQueue("engine");
  OfflineOcrEngine engine(fx.loop, queue, std::make_unique<ScriptedLines>(&seen));
  Recorded delegate;
  engine.set_ocrDelegate(&delegate);
  EXPECT_TRUE(engine.isOffline());
  engine.trans(1, "first");
  engine.trans(2, "second");
  // Both images are queued before the loop runs, so nothing has been read yet.
  EXPECT_TRUE(delegate.answers.empty());
  fx.loop.runUntilIdle();
  // Image 1 was replaced by image 2 before the queue reached it, so only "second" is read and only
  // tag 2 is answered.
  EXPECT_EQ(seen, std::vector<std::string>{"second"});
  ASSERT_EQ(delegate.answers.size(), 1u);
  EXPECT_EQ(delegate.answers[0].first, 2u);
  EXPECT_EQ(contents(delegate.answers[0].second), std::vector<std::string>{"1:second"});

  // An image sent once the queue is idle is read and answered as usual.
  engine.trans(3, "third");
  fx.loop.runUntilIdle();
  EXPECT_EQ(seen.back(), "third");
  EXPECT_EQ(delegate.answers.back().first, 3u);
}

TEST(OfflineOcrEngineTest, AnAnswerAfterTheEngineIsGoneIsDropped) {
  testsupport::CoreFixture fx;
  std::vector<std::string> seen;
  auto queue = fx.loop.queueFactory().makeSerialQueue("engine");
  Recorded delegate;
  {
    OfflineOcrEngine engine(fx.loop, queue, std::make_unique<ScriptedLines>(&seen));
    engine.set_ocrDelegate(&delegate);
    engine.trans(1, "image");
  }
  fx.loop.runUntilIdle();
  // The queued read still runs after the engine is destroyed, but its answer reaches no delegate.
  EXPECT_EQ(seen.size(), 1u) << "the queued work still ran on its own state";
  EXPECT_TRUE(delegate.answers.empty());
}

}  // namespace
