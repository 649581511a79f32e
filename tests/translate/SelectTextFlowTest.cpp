// Select-text translation on virtual time: what the window is told for each kind of selection,
// the 1500-unit limit in UTF-16 units, the direction rule, and the 8-second guard with answers
// before and after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "CoreFixture.h"
#include "FakeHttpClient.h"
#include "TempDir.h"
#include "core/FormEncoding.h"
#include "core/QvUtils.h"
#include "translate/QvTranslateTool.h"
#include "translate/SelectTextFlow.h"

namespace {

using Outcome = platform::SelectionReader::Outcome;
using Result = platform::SelectionReader::Result;

// Reports the network as always reachable with no MAC address, for the core services the fixture
// installs.
struct FakeNetwork : platform::NetworkInfo {
  bool isReachable() const override { return true; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
};

// Answers each read when the test says so.
class FakeReader final : public platform::SelectionReader {
 public:
  // Keeps only the latest callback: a second read before answer() replaces the first, and every
  // wait asked for is recorded for checking against kCopyDelayMs.
  void read(platform::Loop& loop, int64_t copyWaitMs, Done done) override {
    loop_ = &loop;
    waits.push_back(copyWaitMs);
    pending_ = std::move(done);
  }
  void answer(Result result) {
    ASSERT_TRUE(pending_);
    // The callback is posted rather than called, so it runs when the loop next runs, as a real
    // read would; pending_ is then cleared so a second answer() without a new read fails the
    // assertion.
    loop_->post([done = std::move(pending_), result] { done(result); });
    pending_ = nullptr;
  }
  std::vector<int64_t> waits;

 private:
  platform::Loop* loop_ = nullptr;
  Done pending_;
};

// One call of the flow's show callback: text, original and kind as passed.
struct Shown {
  std::string result;
  std::string original;
  int64_t kind;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.kind << ", \"" << s.result << "\", \"" << s.original << "\"}";
}

// content goes in without JSON escaping, so it must hold no quotes or backslashes.
std::string relayAnswer(const std::string& content) {
  return R"({"retCode": "0000", "content": ")" + content + R"("})";
}

class SelectTextFlowTest : public testing::Test {
 protected:
  // Members are built in declaration order, so fx and network_ exist before scope_ takes their
  // addresses, and dir exists before config names a file in it.
  SelectTextFlowTest()
      : scope_(core::CoreServices{&fx.loop.clock(), &fx.loop, &fx.center, &network_}),
        config(dir.file("settings.json")) {}

  // withTranslator false hands the flow a null translator, the case tested by
  // WithoutAClientTheWindowShowsTheEngineError.
  void makeFlow(bool withTranslator = true) {
    std::unique_ptr<Translator> translator;
    if (withTranslator) {
      // Requests go to the fake client http, which keeps each one in exchanges for sentForm and
      // answer.
      translator = std::make_unique<QvTranslateTool>(
          Translator::Services{http, fx.loop, ServiceEndpoint{"http", "127.0.0.1:9"}});
    }
    flow = std::make_unique<SelectTextFlow>(
        fx.loop, config, reader, std::move(translator),
        [this](const std::string& result, const std::string& original, int64_t kind) {
          shown.push_back({result, original, kind});
        });
  }
  // Starts a translation and answers the read with selection.
  void select(Result selection) {
    flow->startHC();
    reader.answer(std::move(selection));
    fx.loop.runUntilIdle();
  }
  std::map<std::string, std::string> sentForm(std::size_t i) {
    FormEncoding::Fields fields;
    // EXPECT rather than ASSERT, because ASSERT cannot return a value; a bad body yields an empty
    // or partial map. at() throws when request i was never sent, so callers check the count first.
    EXPECT_TRUE(FormEncoding::decodeForm(http.exchanges.at(i).request.body, fields));
    return {fields.begin(), fields.end()};
  }
  std::vector<int64_t> kinds() const {
    std::vector<int64_t> out;
    for (const Shown& s : shown) out.push_back(s.kind);
    return out;
  }
  // Matches by prefix, since log lines carry the translation or other details after their fixed
  // opening.
  bool logged(const std::string& text) const {
    const auto logs = fx.logs();
    return std::any_of(logs.begin(), logs.end(),
                       [&](const LogInfo& l) { return l.message.starts_with(text); });
  }

  testsupport::CoreFixture fx;
  FakeNetwork network_;
  core::ScopedCoreServices scope_;
  testsupport::TempDir dir;
  QvConfig config;
  testsupport::FakeHttpClient http;
  FakeReader reader;
  std::vector<Shown> shown;
  std::unique_ptr<SelectTextFlow> flow;
};

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct SelectionCase {
  const char* name;
  Outcome outcome;
  std::string text;
  std::vector<int64_t> kinds;  // told to the window before any answer
  const char* log;             // nullptr: a request is sent instead
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
  *os << c.name;
}

class SelectTextSelection : public SelectTextFlowTest,
                            public testing::WithParamInterface<SelectionCase> {};

}  // namespace

TEST_P(SelectTextSelection, TheWindowLearnsWhatBecameOfTheSelection) {
  const SelectionCase& c = GetParam();
  makeFlow();
  select({c.outcome, c.text, "no display"});
  EXPECT_EQ(kinds(), c.kinds);
  // Each selection costs exactly one read, with the flow's copy delay as its wait.
  EXPECT_EQ(reader.waits, std::vector<int64_t>{SelectTextFlow::kCopyDelayMs});
  if (c.log) {
    EXPECT_TRUE(http.exchanges.empty());
    EXPECT_TRUE(logged(c.log)) << c.log;
  } else {
    ASSERT_EQ(http.exchanges.size(), 1u);
    EXPECT_EQ(sentForm(0)["text"], c.text);
  }
}

// Cases sit on both sides of the limit: 1499 units go out and 1500 are refused, whether counted in
// letters, Chinese characters (one unit each despite three UTF-8 bytes) or emoji (two units each);
// the last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Selections, SelectTextSelection,
    testing::Values(
        SelectionCase{"Nothing", Outcome::Nothing, "", {0, 2}, "划词文本为空"},
        SelectionCase{"Terminal", Outcome::Terminal, "", {0, 2}, "终端窗口不发送复制键"},
        SelectionCase{"DesktopUnreachable", Outcome::Failed, "", {0, 2}, "获取划词文本错误"},
        SelectionCase{"OnlySpecialCharacters", Outcome::Text, "&%\n#", {0, 2}, "划词文本为空"},
        SelectionCase{"Latin1499", Outcome::Text, repeat("a", 1499), {0}, nullptr},
        SelectionCase{
            "Latin1500", Outcome::Text, repeat("a", 1500), {0, 3}, "单次划词长度超出范围"},
        // 750 Chinese characters are 2250 bytes but 750 units.
        SelectionCase{"Chinese750", Outcome::Text, repeat("中", 750), {0}, nullptr},
        // An emoji is two units: 749 of them and a letter make 1499, 750 make 1500.
        SelectionCase{"Emoji1499", Outcome::Text, repeat("😀", 749) + "a", {0}, nullptr},
        SelectionCase{
            "Emoji1500", Outcome::Text, repeat("😀", 750), {0, 3}, "单次划词长度超出范围"}),
    [](const auto& param) { return std::string(param.param.name); });

// The newline, the ampersand and the square brackets are dropped, leaving only the letters.
TEST_F(SelectTextFlowTest, SpecialCharactersAreRemovedBeforeTranslating) {
  makeFlow();
  select({Outcome::Text, "a&b【c】\nd", {}});
  ASSERT_EQ(http.exchanges.size(), 1u);
  EXPECT_EQ(sentForm(0)["text"], "abcd");
}

TEST_F(SelectTextFlowTest, DirectionFollowsTheChineseCountUnlessTheUserChoseLanguages) {
  struct Case {
    std::optional<std::string> chToEn, from, to;
    std::string text;
    SelectTextFlow::Direction expected;
  };
  const auto& targets = QvUtils::getTraLanValueList();
  // The language settings hold list positions as strings, so French is stored as its index in the
  // target list.
  const auto french =
      std::to_string(std::find(targets.begin(), targets.end(), "fra") - targets.begin());
  // Traced: "hello 中文" has 2 Chinese against 6 others (five letters and a space), so English to
  // Chinese; "ab中文" is 2 against 2, and a tie goes Chinese to English; ch_to_en "1" ignores the
  // chosen languages, "0" uses them, and "0" with none chosen gives auto to English.
  const Case cases[] = {
      {std::nullopt, {}, {}, "hello 中文", {"en", "zh"}},  // 2 Chinese, 6 others
      {std::nullopt, {}, {}, "ab中文", {"zh", "en"}},      // a tie goes Chinese to English
      {"1", "2", french, "ab中文", {"zh", "en"}},          // automatic: the choices are unused
      {"0", "2", french, "中文", {"en", "fra"}},
      {"0", std::nullopt, std::nullopt, "hello", {"auto", "en"}},
  };
  for (const Case& c : cases) {
    config.setConfig("ch_to_en", c.chToEn);
    config.setConfig("asrLan_hc", c.from);
    config.setConfig("traLan_hc", c.to);
    EXPECT_EQ(SelectTextFlow::direction(c.text, config), c.expected) << c.text;
  }
  // Checks the same rule end to end: the direction chosen for the selection appears as from and to
  // in the sent form.
  makeFlow();
  config.setConfig("ch_to_en", std::nullopt);
  select({Outcome::Text, "hello 中文", {}});
  ASSERT_EQ(http.exchanges.size(), 1u);
  EXPECT_EQ(sentForm(0)["from"], "en");
  EXPECT_EQ(sentForm(0)["to"], "zh");
}

TEST_F(SelectTextFlowTest, AnAnswerWithinTheGuardShowsTheTranslationAndNoTimeout) {
  makeFlow();
  select({Outcome::Text, "你好", {}});
  // Answers 100 ms before the guard would fire, then runs a minute on to show the guard stays
  // quiet once the answer is in.
  fx.loop.advance(SelectTextFlow::kTimeoutMs - 100);
  http.answer(0, 200, relayAnswer("Hello"));
  fx.loop.advance(60000);
  // The first entry is what the flow shows when the request goes out, before any answer.
  EXPECT_EQ(shown, (std::vector<Shown>{{"", "", 0}, {"Hello", "你好", 1}}));
  EXPECT_TRUE(logged("划词翻译结果  Hello"));
}

// The guard does not cancel the request: a late answer still replaces the timeout line.
TEST_F(SelectTextFlowTest, ALateAnswerStillShowsAfterTheTimeout) {
  makeFlow();
  select({Outcome::Text, "你好", {}});
  // Stepping to one short of kTimeoutMs and then one more pins the guard to exactly kTimeoutMs
  // after the request.
  fx.loop.advance(SelectTextFlow::kTimeoutMs - 1);
  EXPECT_EQ(kinds(), std::vector<int64_t>{0});
  fx.loop.advance(1);
  EXPECT_EQ(kinds(), (std::vector<int64_t>{0, 5}));
  // Answers a second after the timeout; the request still stands and its answer is shown last.
  fx.loop.advance(1000);
  http.answer(0, 200, relayAnswer("Hello"));
  fx.loop.runUntilIdle();
  EXPECT_EQ(shown.back(), (Shown{"Hello", "你好", 1}));
}

// A second start re-arms the one guard: it fires 8 s after the latest request.
TEST_F(SelectTextFlowTest, EveryRequestRearmsTheGuard) {
  makeFlow();
  select({Outcome::Text, "一", {}});
  // Traced: the first request at 0 and the second at 5000 ms; at 5000 + kTimeoutMs - 1 nothing has
  // fired, although the first request's guard was due earlier, and one timeout comes at 5000 +
  // kTimeoutMs.
  fx.loop.advance(5000);
  select({Outcome::Text, "二", {}});
  fx.loop.advance(SelectTextFlow::kTimeoutMs - 1);
  EXPECT_EQ(kinds(), (std::vector<int64_t>{0, 0}));
  fx.loop.advance(1);
  EXPECT_EQ(kinds(), (std::vector<int64_t>{0, 0, 5}));
}

TEST_F(SelectTextFlowTest, AFailedRequestShowsTheErrorLineAtOnce) {
  makeFlow();
  select({Outcome::Text, "你好", {}});
  // Status 500 gives the error kind at once; the following minute shows no timeout is added after
  // it.
  http.answer(0, 500, "busy");
  fx.loop.advance(60000);
  EXPECT_EQ(kinds(), (std::vector<int64_t>{0, 4}));
  EXPECT_TRUE(logged("翻译结果错误1 HTTP 500"));
}

TEST_F(SelectTextFlowTest, WithoutAClientTheWindowShowsTheEngineError) {
  makeFlow(false);
  select({Outcome::Text, "你好", {}});
  EXPECT_EQ(kinds(), (std::vector<int64_t>{0, 4}));
  EXPECT_TRUE(logged("翻译引擎初始化错误"));
}

// startHC issues a read that the flow is destroyed before answering; running the posted callback
// afterwards must send nothing.
TEST_F(SelectTextFlowTest, AReadAnsweredAfterTheFlowIsGoneIsDropped) {
  makeFlow();
  flow->startHC();
  flow.reset();
  reader.answer({Outcome::Text, "你好", {}});
  fx.loop.runUntilIdle();
  EXPECT_TRUE(http.exchanges.empty());
}
