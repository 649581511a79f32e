// The offline engine's plain pieces: reading the client's frames, writing results the client's
// own parser and assembler turn into the right text, and choosing the engine.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "WordErrorRate.h"
#include "core/MD5Util.h"
#include "speech/AsrFrames.h"
#include "speech/AsrResultParser.h"
#include "speech/AsrTextAssembler.h"
#include "speech/offline/DictationEngineChoice.h"
#include "speech/offline/ModelChecksums.h"
#include "speech/offline/OfflineFrameReader.h"
#include "speech/offline/OfflineResultWriter.h"

using nlohmann::json;

namespace {

// The business the reader reports takes this language, and its progressive flag follows
// dynamicCorr.
AsrUtterance utterance(const std::string& language, bool dynamicCorr) {
  AsrUtterance u;
  u.asrLan.language = language;
  u.dynamic_corr = dynamicCorr;
  return u;
}

// Builds frames by hand with any status and audio string, including ones AsrFrames does not make,
// such as status 3 or a first frame with no business.
std::string frame(int status, const std::string& audio) {
  return json{{"data", {{"status", status}, {"audio", audio}}}}.dump();
}

TEST(OfflineFrameReaderTest, ReadsTheClientsOwnFrames) {
  const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6};
  const std::string chunk = MD5Util::base64(pcm);

  // The second argument says whether an utterance is already open. The first frame is read with
  // false, and the following and end frames with true.
  auto first =
      OfflineFrameReader::read(AsrFrames::first("app", utterance("en_us", true), chunk), false);
  const auto& f = std::get<OfflineFrame>(first);
  EXPECT_EQ(f.status, OfflineFrame::kFirst);
  EXPECT_EQ(f.audio, pcm);
  ASSERT_TRUE(f.business);
  EXPECT_EQ(f.business->language, "en_us");
  EXPECT_TRUE(f.business->progressive);

  auto plain =
      OfflineFrameReader::read(AsrFrames::first("app", utterance("zh_cn", false), chunk), false);
  EXPECT_FALSE(std::get<OfflineFrame>(plain).business->progressive);
  EXPECT_EQ(std::get<OfflineFrame>(plain).business->language, "zh_cn");

  auto following = OfflineFrameReader::read(AsrFrames::following(chunk), true);
  EXPECT_EQ(std::get<OfflineFrame>(following).status, OfflineFrame::kContinue);
  EXPECT_EQ(std::get<OfflineFrame>(following).audio, pcm);
  EXPECT_FALSE(std::get<OfflineFrame>(following).business);

  auto end = OfflineFrameReader::read(AsrFrames::end(), true);
  EXPECT_EQ(std::get<OfflineFrame>(end).status, OfflineFrame::kLast);
  EXPECT_TRUE(std::get<OfflineFrame>(end).audio.empty());
}

TEST(OfflineFrameReaderTest, RefusesWhatTheServiceRefuses) {
  const std::string good = MD5Util::base64(std::vector<uint8_t>{0, 0});
  // Ordering errors give kInvalidHandle: a following frame before any first frame, or a first
  // frame without business. Malformed JSON or fields give kParseError. Bad Base64 gives
  // kBase64Error, and "AAA" fails because its length is not a multiple of four. Audio over the
  // limit gives kAudioTooLong.
  struct Case {
    const char* name;
    std::string text;
    bool opened;
    int64_t code;
  } cases[] = {
      {"not json", "{\"data\":", true, OfflineFrameReader::kParseError},
      {"no data", "{}", true, OfflineFrameReader::kParseError},
      {"status as text", R"({"data":{"status":"1"}})", true, OfflineFrameReader::kParseError},
      {"status out of range", frame(3, good), true, OfflineFrameReader::kParseError},
      {"audio not text", R"({"data":{"status":1,"audio":7}})", true,
       OfflineFrameReader::kParseError},
      {"following frame first", AsrFrames::following(good), false,
       OfflineFrameReader::kInvalidHandle},
      {"first frame without business", frame(0, good), false, OfflineFrameReader::kInvalidHandle},
      {"not base64", frame(1, "ab$d"), true, OfflineFrameReader::kBase64Error},
      {"base64 cut short", frame(1, "AAA"), true, OfflineFrameReader::kBase64Error},
      {"audio too long", frame(1, std::string(OfflineFrameReader::kMaxAudioChars + 4, 'A')), true,
       OfflineFrameReader::kAudioTooLong},
  };
  for (const auto& c : cases) {
    auto read = OfflineFrameReader::read(c.text, c.opened);
    // get_if returns null when the variant holds an OfflineFrame, so the ASSERT ends the loop
    // before error is used.
    const auto* error = std::get_if<OfflineFrameError>(&read);
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(error->code, c.code) << c.name;
    EXPECT_FALSE(error->message.empty()) << c.name;
  }
  // The largest audio the service takes is still read.
  auto largest = OfflineFrameReader::read(
      frame(1, std::string(OfflineFrameReader::kMaxAudioChars, 'A')), true);
  // Unpadded Base64 decodes four characters to three bytes, so audio of exactly kMaxAudioChars is
  // accepted. kMaxAudioChars plus one more quad of four is refused.
  EXPECT_EQ(std::get<OfflineFrame>(largest).audio.size(),
            OfflineFrameReader::kMaxAudioChars / 4 * 3);
}

// What the client makes of the writer's messages: its own parser and assembler, as for the
// service.
struct Assembled {
  std::vector<std::pair<std::string, bool>> typed;  // (text, last)
  std::vector<std::string> shown;                   // reviser texts
};

// ASSERT_TRUE here returns only from this helper, so a message the parser rejects records a
// failure and the calling test goes on.
void assemble(Assembled& out, AsrTextAssembler& assembler, const std::string& message,
              bool dynamicCorr, int64_t typingMode) {
  auto result = AsrResultParser::parse(message);
  ASSERT_TRUE(result) << message;
  auto taken = assembler.take(*result, dynamicCorr, typingMode);
  for (const auto& settled : taken.results) out.typed.emplace_back(settled.text, settled.last);
  if (taken.reviserText) out.shown.push_back(*taken.reviserText);
}

TEST(OfflineResultWriterTest, TheClientTypesTheFinalHypothesisOnceInEveryMode) {
  // Hypotheses as the recogniser revises them, then its final word.
  const std::vector<std::string> partials = {"", "go", "go", "go for", "go forward ten"};
  const std::string finalText = "go forward ten meters";
  struct Case {
    bool dynamicCorr;
    int64_t typingMode;
    std::vector<std::string> shown;
  } cases[] = {
      {true, 0, {"go", "go for", "go forward ten", finalText}},
      {true, 1, {"go", "go for", "go forward ten", finalText}},
      // Without correction nothing is shown or typed before the end.
      {false, 0, {}},
      {false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dynamic " << c.dynamicCorr << " mode " << c.typingMode);
    // The writer numbers its messages across calls, so each case needs a fresh writer.
    OfflineResultWriter writer(c.dynamicCorr);
    AsrTextAssembler assembler;
    Assembled out;
    for (const auto& hypothesis : partials) {
      if (auto message = writer.partial(hypothesis)) {
        assemble(out, assembler, *message, c.dynamicCorr, c.typingMode);
      }
    }
    // final may return several messages, and all are assembled in order. Whatever they are, the
    // final text must reach the typed list exactly once, marked last.
    for (const auto& message : writer.final(finalText)) {
      assemble(out, assembler, message, c.dynamicCorr, c.typingMode);
    }
    const std::vector<std::pair<std::string, bool>> once = {{finalText, true}};
    EXPECT_EQ(out.typed, once);
    EXPECT_EQ(out.shown, c.shown);
  }
}

TEST(OfflineResultWriterTest, MessagesCarryTheServicesFields) {
  OfflineResultWriter writer(true, "sid1");
  // The first hypothesis opens sentence 1 with apd. Changing it produces rpl with rg [1,1], which
  // replaces only sentence 1. final with unchanged text then sends only the ending, numbered 3,
  // after apd's 1 and rpl's 2.
  const json apd = json::parse(*writer.partial("go"));
  EXPECT_EQ(apd["code"], 0);
  EXPECT_EQ(apd["sid"], "sid1");
  EXPECT_EQ(apd["data"]["status"], 1);
  EXPECT_EQ(apd["data"]["result"]["pgs"], "apd");
  EXPECT_EQ(apd["data"]["result"]["sn"], 1);
  EXPECT_EQ(apd["data"]["result"]["ls"], false);
  const json rpl = json::parse(*writer.partial("go forward"));
  EXPECT_EQ(rpl["data"]["result"]["pgs"], "rpl");
  EXPECT_EQ(rpl["data"]["result"]["rg"], json::array({1, 1}));
  const auto last = writer.final("go forward");
  ASSERT_EQ(last.size(), 1u);  // nothing new to replace
  const json end = json::parse(last[0]);
  EXPECT_EQ(end["data"]["status"], 2);
  EXPECT_EQ(end["data"]["result"]["ls"], true);
  EXPECT_EQ(end["data"]["result"]["sn"], 3);

  // Text that is not UTF-8 is replaced, never thrown on.
  OfflineResultWriter plain(false);
  // A lone 0xE9 byte is an incomplete UTF-8 sequence. nlohmann::json's dump throws on such text by
  // default, so final must still produce a message the parser accepts.
  const auto bad = plain.final(std::string("caf\xe9", 4));
  EXPECT_TRUE(AsrResultParser::parse(bad.at(0)));

  // The refusal is not a result to the parser, yet codeOf still reads 10160 from it.
  const std::string refusal = OfflineResultWriter::error(10160, "parse request json error", "s");
  EXPECT_FALSE(AsrResultParser::parse(refusal));
  EXPECT_EQ(AsrResultParser::codeOf(refusal), 10160);
}

TEST(DictationEngineChoiceTest, CloudOnlyWhenTheServicesFileConfiguresDictation) {
  // In these cases, an absent or malformed file, a non-object, an empty or non-text host, or a
  // scheme alone all give offline. Any one of a non-empty host, app_id, api_key or api_secret
  // gives cloud.
  struct Case {
    const char* name;
    std::optional<std::string> file;
    DictationEngine engine;
  } cases[] = {
      {"no file", std::nullopt, DictationEngine::offline},
      {"empty object", "{}", DictationEngine::offline},
      {"not json", "dictation: host", DictationEngine::offline},
      {"an array", R"([{"dictation":{"host":"h"}}])", DictationEngine::offline},
      {"other roles only", R"({"ai_link":{"host":"127.0.0.1:1"}})", DictationEngine::offline},
      {"dictation not an object", R"({"dictation":"h"})", DictationEngine::offline},
      {"empty host", R"({"dictation":{"host":""}})", DictationEngine::offline},
      {"host not text", R"({"dictation":{"host":7}})", DictationEngine::offline},
      {"scheme only", R"({"dictation":{"scheme":"wss"}})", DictationEngine::offline},
      {"host", R"({"dictation":{"scheme":"ws","host":"127.0.0.1:8080"}})", DictationEngine::cloud},
      {"app id", R"({"dictation":{"app_id":"a"}})", DictationEngine::cloud},
      {"api key", R"({"dictation":{"api_key":"k"}})", DictationEngine::cloud},
      {"api secret", R"({"dictation":{"api_secret":"s"}})", DictationEngine::cloud},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DictationEngineChoice::choose(c.file), c.engine) << c.name;
  }
}

TEST(DictationEngineChoiceTest, FindsTheServicesFile) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> path;
  } cases[] = {
      {{{"TESSALY_SERVICES", "/t/s.json"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/t/s.json"},
      {{{"TESSALY_SERVICES", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
       "/x/tessaly/services.json"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/tessaly/services.json"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Stands in for the environment: a name missing from the case's map reads as unset, so the
    // real environment is never consulted.
    auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(DictationEngineChoice::servicesFilePath(lookup), c.path);
  }
}

// The benchmark's word error count: it is what the reported figures rest on.
TEST(WordErrorRateTest, CountsTheFewestWordEdits) {
  struct Case {
    const char* reference;
    const char* hypothesis;
    // The count is the word-level edit distance. wordsOf ignores case and collapses spaces and
    // tabs, and an empty side costs one edit per word on the other side.
    std::size_t errors;
  } cases[] = {
      {"go forward ten meters", "go forward ten meters", 0},
      {"go forward ten meters", "Go  FORWARD ten\tmeters", 0},
      {"go forward ten meters", "go forward two meters", 1},     // substitution
      {"go forward ten meters", "go ten meters", 1},             // deletion
      {"go forward ten meters", "go go forward ten meters", 1},  // insertion
      {"he was not an ill disposed young man", "he was not until this blows young man", 3},
      {"a b c", "", 3},
      {"", "a b", 2},
  };
  // In the longer pair, both sides have eight words, and "an ill disposed" against "until this
  // blows" is three substitutions.
  for (const auto& c : cases) {
    EXPECT_EQ(wordErrors(wordsOf(c.reference), wordsOf(c.hypothesis)), c.errors)
        << c.reference << " / " << c.hypothesis;
  }
}

TEST(ModelChecksumsTest, ReadsThePackagesListBelowTheModelFolder) {
  // Lines are in md5sum form: a 32-digit lowercase hex digest, two spaces, then a path. Only such
  // lines under the prefix are kept, with the prefix stripped. Other folders, uppercase or short
  // digests, a single space, a path containing "..", a path that is only the folder, and garbage
  // are dropped.
  const std::string list =
      "0a6e327399864b37e2f7023f972983c6  usr/share/m/en-us/cmudict-en-us.dict\n"
      "ba13d30c2fee63e039e119ab449bd618  usr/share/m/en-us/en-us/mdef\n"
      "76103ccf3e63d0ca536b1d44c19eedc7  usr/share/doc/copyright\n"    // another folder
      "BA13D30C2FEE63E039E119AB449BD618  usr/share/m/en-us/en-us/x\n"  // not its digest form
      "ba13d30c2fee63e039e119ab449bd61  usr/share/m/en-us/en-us/short\n"
      "ba13d30c2fee63e039e119ab449bd618 usr/share/m/en-us/one-space\n"
      "ba13d30c2fee63e039e119ab449bd618  usr/share/m/en-us/../../etc/passwd\n"
      "ba13d30c2fee63e039e119ab449bd618  usr/share/m/en-us/\n"
      "garbage\n";
  const std::vector<ModelChecksums::Entry> entries = {
      {"cmudict-en-us.dict", "0a6e327399864b37e2f7023f972983c6"},
      {"en-us/mdef", "ba13d30c2fee63e039e119ab449bd618"}};
  EXPECT_EQ(ModelChecksums::parse(list, "usr/share/m/en-us/"), entries);
  EXPECT_TRUE(ModelChecksums::parse("", "usr/").empty());
}

}  // namespace
