// The dictation client's pure pieces: signed URL, frames, result parsing, text assembly.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/MD5Util.h"
#include "speech/AsrFrames.h"
#include "speech/AsrResultParser.h"
#include "speech/AsrSignedUrl.h"
#include "speech/AsrTextAssembler.h"

using nlohmann::json;

namespace {

// Returns the text between "key=" and the next '&' or the end of the URL, or an empty string when
// the key is absent; the first match anywhere in the URL is taken.
std::string queryValue(const std::string& url, const std::string& key) {
  const auto start = url.find(key + "=");
  if (start == std::string::npos) return {};
  const auto from = start + key.size() + 1;
  // With no '&' after the value, find gives npos, so the length npos - from is too large and
  // substr takes the rest of the URL.
  return url.substr(from, url.find('&', from) - from);
}

}  // namespace

// The authorization parameter is the base64 of the whole origin string, and it is checked after
// decoding, so the test does not depend on how make encodes base64.
TEST(AsrSignedUrl, SignsHostDateAndRequestLineAndEncodesTheQuery) {
  const std::string date = "Sat, 12 Dec 2026 13:39:34 GMT";
  const std::string url = AsrSignedUrl::make("ws", "dictation.test", date, AsrCredentials{});
  // Signature computed apart with Python's hmac module over the three lines.
  const std::string signature = "OKCgjYqEqEKqQdCOlK46Q8RLy/mgnLoejDjnIsIXLt8=";
  const std::string origin =
      "api_key=\"9ff3bcff2243182040e21a35f4d81590\",algorithm=\"hmac-sha256\","
      "headers=\"host date request-line\",signature=\"" +
      signature + "\"";
  // rfind with position 0 only matches at the start, so this checks that the URL begins with the
  // scheme, host, path and first parameter.
  EXPECT_EQ(url.rfind("ws://dictation.test/v2/iat?authorization=", 0), 0u) << url;
  const auto authorization = MD5Util::base64Decode(queryValue(url, "authorization"));
  ASSERT_TRUE(authorization);
  EXPECT_EQ(std::string(authorization->begin(), authorization->end()), origin);
  // The date keeps its comma and colons and turns only its spaces into %20, as the queryEncode
  // cases below require.
  EXPECT_EQ(queryValue(url, "date"), "Sat,%2012%20Dec%202026%2013:39:34%20GMT");
  EXPECT_EQ(queryValue(url, "host"), "dictation.test");
}

// The scheme picks the transport only: the signed part is the same whatever it is.
TEST(AsrSignedUrl, SchemeIsTheConfiguredOneAndWssByDefault) {
  const std::string date = "Sat, 12 Dec 2026 13:39:34 GMT";
  // The query is built with the raw date, so make must assemble the whole URL first and encode it
  // once; encoding the date separately would give the same string, but encoding it twice would
  // not.
  const std::string signedQuery =
      "/v2/iat?authorization=" + AsrSignedUrl::authorization("h.test:8443", date, {}) +
      "&date=" + date + "&host=h.test:8443";
  struct Case {
    std::string scheme, prefix;
  } cases[] = {{"ws", "ws://"}, {"wss", "wss://"}, {"", "wss://"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AsrSignedUrl::make(c.scheme, "h.test:8443", date, {}),
              AsrSignedUrl::queryEncode(c.prefix + "h.test:8443" + signedQuery))
        << c.scheme;
  }
  // The three signed lines are joined by single newlines with none at the end.
  EXPECT_EQ(AsrSignedUrl::signatureOrigin("h.test:8443", date),
            "host: h.test:8443\ndate: " + date + "\nGET /v2/iat HTTP/1.1");
}

TEST(AsrSignedUrl, QueryEncodingKeepsOnlyTheQueryCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"aZ09", "aZ09"},       {"!$&'()*+,-./:;=?@_~", "!$&'()*+,-./:;=?@_~"},
      {"a b", "a%20b"},       {"%#[]{}|\\^`\"<>", "%25%23%5B%5D%7B%7D%7C%5C%5E%60%22%3C%3E"},
      {"\xC3\xBC", "%C3%BC"}, {std::string("\x01\x7F", 2), "%01%7F"},
  };
  // Letters, digits and the query punctuation pass through. '%' is itself encoded, so an input
  // that is already encoded is encoded again. Each byte of a multibyte character, control byte or
  // DEL becomes its own upper-case %XX.
  for (const auto& c : cases) EXPECT_EQ(AsrSignedUrl::queryEncode(c.in), c.out) << c.in;
}

// Across these cases, vad_eos is 10000 only for asrType 2, ptt is 0 only where removePun is set,
// and "dwa" appears only in the first case.
TEST(AsrFrames, BusinessObjectByKindOfUtterance) {
  AsrUtterance typing{0, {"zh_cn", "mandarin", "zh"}, {}, 0, false, true};
  AsrUtterance typingNoPun = typing;
  typingNoPun.removePun = true;
  typingNoPun.dynamic_corr = false;
  AsrUtterance translation{1, {"en_us", "mandarin", "en"}, {"fr"}, 0, true, false};
  AsrUtterance ai{2, {"zh_cn", "mandarin", "zh"}, {}, 0, false, false};
  AsrUtterance control{3, {"zh_cn", "cantonese", "yue"}, {}, 0, true, true};
  struct Case {
    AsrUtterance u;
    json business;
  } cases[] = {
      {typing,
       {{"language", "zh_cn"},
        {"domain", "iat"},
        {"accent", "mandarin"},
        {"vad_eos", 6000},
        {"ptt", 1},
        {"dwa", "wpgs"}}},
      {typingNoPun,
       {{"language", "zh_cn"},
        {"domain", "iat"},
        {"accent", "mandarin"},
        {"vad_eos", 6000},
        {"ptt", 0}}},
      {translation,
       {{"language", "en_us"},
        {"domain", "iat"},
        {"accent", "mandarin"},
        {"vad_eos", 6000},
        {"ptt", 1}}},
      {ai,
       {{"language", "zh_cn"},
        {"domain", "iat"},
        {"accent", "mandarin"},
        {"vad_eos", 10000},
        {"ptt", 1}}},
      {control,
       {{"language", "zh_cn"},
        {"domain", "iat"},
        {"accent", "cantonese"},
        {"vad_eos", 6000},
        {"ptt", 1}}},
  };
  for (const auto& c : cases) {
    // Every first frame carries the app id under common and status 0 with the audio; only business
    // varies with the utterance.
    const json frame = json::parse(AsrFrames::first("1a2b3c4d", c.u, "QUJD"));
    EXPECT_EQ(frame["business"], c.business) << c.u.asrType;
    EXPECT_EQ(frame["common"], json({{"app_id", "1a2b3c4d"}}));
    EXPECT_EQ(frame["data"], json({{"status", 0},
                                   {"format", "audio/L16;rate=16000"},
                                   {"encoding", "raw"},
                                   {"audio", "QUJD"}}));
  }
  // Middle frames carry status 1 and no common or business objects.
  EXPECT_EQ(json::parse(AsrFrames::following("QUJD")), json({{"data",
                                                              {{"status", 1},
                                                               {"format", "audio/L16;rate=16000"},
                                                               {"encoding", "raw"},
                                                               {"audio", "QUJD"}}}}));
  // The end frame has status 2 and an empty audio string.
  EXPECT_EQ(json::parse(AsrFrames::end()), json({{"data",
                                                  {{"status", 2},
                                                   {"format", "audio/L16;rate=16000"},
                                                   {"encoding", "raw"},
                                                   {"audio", ""}}}}));
}

TEST(AsrResultParser, ReadsWordsStatusAndMarkAndDropsErrors) {
  const std::string words =
      R"({"code":0,"data":{"status":1,"result":{"pgs":"rpl","ws":[{"cw":[{"w":"今"},{"w":"金"}]},{"cw":[{"w":"天"}]}]}}})";
  // Every "w" of every "cw" entry is concatenated in order, so both candidates 今 and 金 end up in
  // the text, giving 今金天.
  EXPECT_EQ(AsrResultParser::parse(words), (AsrResult{1, "今金天", "rpl"}));
  // The code is read as text would be: "0" and an absent code are success.
  EXPECT_EQ(AsrResultParser::parse(R"({"code":"0","data":{"status":2}})"), (AsrResult{2, "", ""}));
  // With no code and no pgs, the result counts as success and its mark is empty.
  EXPECT_EQ(AsrResultParser::parse(R"({"data":{"status":1,"result":{"ws":[{"cw":[{"w":"x"}]}]}}})"),
            (AsrResult{1, "x", ""}));
  // Members of the wrong shape are skipped, not fatal.
  EXPECT_EQ(
      AsrResultParser::parse(
          R"({"code":0,"data":{"status":1,"result":{"pgs":7,"ws":[1,{"cw":"x"},{"cw":[{"w":3},{"w":"y"}]}]}}})"),
      (AsrResult{1, "y", ""}));
  // Each of these gives an empty result: a non-zero code as a number or a string, a boolean code,
  // text that is not JSON, truncated JSON and empty input.
  const char* dropped[] = {
      R"({"code":10165,"message":"invalid handle","sid":""})",
      R"({"code":"10200","data":{"status":2}})",
      R"({"code":-1,"data":{"status":1}})",
      R"({"code":0.5e1,"data":{"status":1}})",
      R"({"code":true})",
      "not json",
      R"({"code":0,"data":)",
      "",
  };
  for (const char* message : dropped) {
    EXPECT_FALSE(AsrResultParser::parse(message)) << message;
  }
}

namespace {

// One simulated service answer. Status 2 ends the utterance.
struct Step {
  const char* text;
  const char* pgs;
  int64_t status;
};
// revisers lists every reviserText in order. results lists the settled pieces, each with its
// last-piece flag.
struct AssemblyCase {
  const char* name;
  bool dynamicCorr;
  int64_t typingMode;
  std::vector<Step> steps;
  std::vector<std::string> revisers;
  std::vector<AsrTextAssembler::Settled> results;
};

}  // namespace

// Trace of the first case: 今天 is shown, the rpl replaces it with 今天天气, and the apd of 很好 settles
// 今天天气 as not last and shows 很好. Status 2 then settles 很好 as last. In whole-sentence mode, the
// shown text is everything so far and one result comes at the end.
TEST(AsrTextAssembler, FourCasesOfCorrectionAndTypingMode) {
  const std::vector<Step> corrected = {
      {"今天", "apd", 1}, {"今天天气", "rpl", 1}, {"很好", "apd", 1}, {"", "", 2}};
  const std::vector<Step> plain = {{"你好", "", 1}, {"世界", "", 1}, {"。", "", 2}};
  const AssemblyCase cases[] = {
      {"correction, dynamic typing",
       true,
       0,
       corrected,
       {"今天", "今天天气", "很好"},
       {{"今天天气", false}, {"很好", true}}},
      {"correction, whole sentence",
       true,
       1,
       corrected,
       {"今天", "今天天气", "今天天气很好"},
       {{"今天天气很好", true}}},
      {"no correction, whole sentence",
       false,
       1,
       plain,
       {"你好", "你好世界"},
       {{"你好世界。", true}}},
      {"no correction, dynamic typing",
       false,
       0,
       plain,
       {"你好", "世界"},
       {{"你好", false}, {"世界", false}, {"。", true}}},
  };
  for (const auto& c : cases) {
    AsrTextAssembler assembler;
    std::vector<std::string> revisers;
    std::vector<AsrTextAssembler::Settled> results;
    for (const auto& step : c.steps) {
      // The correction and typing-mode settings are passed on each call, not stored at
      // construction.
      auto out = assembler.take({step.status, step.text, step.pgs}, c.dynamicCorr, c.typingMode);
      results.insert(results.end(), out.results.begin(), out.results.end());
      if (out.reviserText) revisers.push_back(*out.reviserText);
    }
    EXPECT_EQ(revisers, c.revisers) << c.name;
    EXPECT_EQ(results, c.results) << c.name;
    // After a status-2 step both buffers are empty.
    EXPECT_EQ(assembler.corrStr(), "") << c.name;
    EXPECT_EQ(assembler.finallyStr(), "") << c.name;
  }
}

// 我 is appended, and then two rpl steps replace it, so finallyStr stays empty and the shown text
// is 我们走. The apd of 吧 then moves 我们走 into finallyStr and shows 我们走吧.
TEST(AsrTextAssembler, ReplaceWithoutAppendKeepsOnlyTheLatestSegment) {
  AsrTextAssembler assembler;
  assembler.take({1, "我", "apd"}, true, 1);
  assembler.take({1, "我们", "rpl"}, true, 1);
  auto out = assembler.take({1, "我们走", "rpl"}, true, 1);
  ASSERT_TRUE(out.reviserText);
  EXPECT_EQ(*out.reviserText, "我们走");
  EXPECT_EQ(assembler.finallyStr(), "");
  out = assembler.take({1, "吧", "apd"}, true, 1);
  EXPECT_EQ(*out.reviserText, "我们走吧");
  EXPECT_EQ(assembler.finallyStr(), "我们走");
}
