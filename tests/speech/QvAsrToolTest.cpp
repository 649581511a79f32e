// The dictation client on virtual time with scripted sockets: connection, frame sequence and
// pace, chunk counting without a service, result assembly, the end of an utterance.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ManualLoop.h"
#include "SpeechFakes.h"
#include "TempDir.h"
#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "speech/AsrSignedUrl.h"
#include "speech/QvAsrTool.h"

using nlohmann::json;
using Kind = RecordingAsrDelegate::Kind;

namespace {

std::string resultMessage(int status, const std::string& text, const std::string& pgs = "") {
  json result = {{"ws", json::array({{{"cw", json::array({{{"w", text}}})}}})}};
  if (!pgs.empty()) result["pgs"] = pgs;
  return json{
      {"code", 0}, {"message", "success"}, {"data", {{"status", status}, {"result", result}}}}
      .dump();
}

class QvAsrToolTest : public testing::Test {
 protected:
  QvAsrToolTest() {
    tool.setAsrDelegate(&delegate);
    center.addObserver("show_toast", [this](const core::Notification& n) {
      if (const auto* text = n.objectAs<std::string>()) toasts.push_back(*text);
    });
  }

  // Connects and opens the socket; returns it.
  FakeAsrSocket& start(int64_t type = 0, int64_t typingMode = 0) {
    tool.connect(type, typingMode);
    FakeAsrSocket& socket = sockets.last();
    socket.open();
    loop.runUntilIdle();
    return socket;
  }
  static int frameStatus(const std::string& frame) { return json::parse(frame)["data"]["status"]; }
  static std::string frameAudio(const std::string& frame) {
    return json::parse(frame)["data"]["audio"];
  }
  static bool isFirstFrame(const std::string& frame) {
    const json j = json::parse(frame);
    return j.contains("common") && j.contains("business") && j["data"]["status"] == 0;
  }
  // The audio of every frame written, in order; "" for the end frame.
  static std::vector<std::string> audioOf(const FakeAsrSocket& socket) {
    std::vector<std::string> out;
    for (const auto& frame : socket.written) out.push_back(frameAudio(frame));
    return out;
  }
  static int endFrames(const FakeAsrSocket& socket) {
    int count = 0;
    for (const auto& frame : socket.written) count += frameStatus(frame) == 2;
    return count;
  }

  testsupport::ManualLoop loop;
  core::NotificationCenter center;
  FakeNetwork network;
  core::ScopedCoreServices scope{core::CoreServices{&loop.clock(), &loop, &center, &network}};
  testsupport::TempDir dir;
  QvConfig config{dir.file("settings.json")};
  FakeSocketFactory sockets;
  RecordingAsrDelegate delegate;
  std::vector<std::string> toasts;
  QvAsrTool tool{
      {config, loop.queueFactory(), sockets, ServiceEndpoint{"ws", "dictation.test"}, loop}};
};

TEST_F(QvAsrToolTest, InitParamReadsTheSettingsOfEachKind) {
  config.setConfig("asrLan", "4");      // 粤语
  config.setConfig("asrLan_tra", "1");  // 英语
  config.setConfig("traLan", "2");
  config.setConfig("remove_pun", "1");
  struct Case {
    int64_t type;
    std::optional<std::string> dynamicCorr;
    AsrLanguage asrLan;
    bool removePun;
    bool dynamic;
  } cases[] = {
      {0, std::nullopt, QvUtils::getIFlyAsrLanValue("4"), true, true},
      {0, "1", QvUtils::getIFlyAsrLanValue("4"), true, true},
      {0, "0", QvUtils::getIFlyAsrLanValue("4"), true, false},
      {1, std::nullopt, QvUtils::getIFlyAsrLanValue("1"), false, false},
      {2, std::nullopt, QvUtils::getAILanValue(), false, false},
      {3, std::nullopt, QvUtils::getIFlyAsrLanValue("4"), false, false},
  };
  for (const auto& c : cases) {
    config.setConfig("dynamic_corr", c.dynamicCorr);
    tool.connect(c.type, 1);
    const AsrUtterance u = tool.utterance();
    EXPECT_EQ(u.asrType, c.type);
    EXPECT_EQ(u.typingMode, 1);
    EXPECT_EQ(u.asrLan, c.asrLan) << c.type;
    EXPECT_EQ(u.removePun, c.removePun) << c.type;
    EXPECT_EQ(u.dynamic_corr, c.dynamic) << c.type;
    if (c.type == 1) {
      EXPECT_EQ(u.traLan, QvUtils::getBaiduToLanValue("2"));
    }
  }
  config.setConfig("remove_pun", "0");
  tool.connect(0, 0);
  EXPECT_FALSE(tool.utterance().removePun);
}

TEST_F(QvAsrToolTest, ConnectOpensASignedUrlOnTheConfiguredHost) {
  // The configured scheme reaches the socket; an endpoint without one is encrypted.
  for (const char* scheme : {"ws", "wss", ""}) {
    FakeSocketFactory made;
    QvAsrTool other{
        {config, loop.queueFactory(), made, ServiceEndpoint{scheme, "d.test:8443"}, loop}};
    other.connect(0, 0);
    ASSERT_EQ(made.made.size(), 1u);
    const std::string expected = *scheme ? scheme : "wss";
    EXPECT_EQ(made.last().url.rfind(expected + "://d.test:8443/v2/iat?authorization=", 0), 0u)
        << made.last().url;
    EXPECT_NE(made.last().url.find("&host=d.test:8443"), std::string::npos);
  }
  tool.connect(0, 0);
  ASSERT_EQ(sockets.made.size(), 1u);
  EXPECT_EQ(sockets.last().connectCalls, 1);
  EXPECT_EQ(sockets.last().url.rfind("ws://dictation.test/v2/iat?authorization=", 0), 0u);
  EXPECT_NE(sockets.last().url.find("&date=" +
                                    AsrSignedUrl::queryEncode(QvUtils::timeForIFly(loop.nowMs()))),
            std::string::npos);
  EXPECT_TRUE(tool.isReConnect());
  sockets.last().open();
  EXPECT_FALSE(tool.isReConnect());
}

TEST_F(QvAsrToolTest, OneChunkEvery20MsFirstFrameThenFollowing) {
  tool.connect(0, 0);
  for (int i = 0; i < 4; ++i) tool.writeData("chunk" + std::to_string(i));
  tool.writeData(std::nullopt);  // ignored
  loop.advance(100);             // nothing goes out before the socket is open
  FakeAsrSocket& socket = sockets.last();
  EXPECT_TRUE(socket.written.empty());
  socket.open();
  std::vector<std::size_t> sentAt;
  for (int ms = 0; ms < 120; ++ms) {
    loop.advance(1);
    sentAt.push_back(socket.written.size());
  }
  ASSERT_EQ(socket.written.size(), 4u);
  // One tick per 20 ms: the counts step by one at most every 20 ms.
  for (std::size_t i = 20; i < sentAt.size(); ++i) EXPECT_LE(sentAt[i] - sentAt[i - 20], 1u);
  EXPECT_TRUE(isFirstFrame(socket.written[0]));
  EXPECT_EQ(tool.status(), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frameAudio(socket.written[static_cast<std::size_t>(i)]), "chunk" + std::to_string(i));
    if (i > 0) {
      EXPECT_EQ(json::parse(socket.written[static_cast<std::size_t>(i)]).size(), 1u);
      EXPECT_EQ(frameStatus(socket.written[static_cast<std::size_t>(i)]), 1);
    }
  }
}

TEST_F(QvAsrToolTest, NoUploadWhileTheNetworkIsDown) {
  FakeAsrSocket& socket = start();
  network.reachable = false;
  tool.writeData("a");
  loop.advance(200);
  EXPECT_TRUE(socket.written.empty());
  network.reachable = true;
  loop.advance(20);
  EXPECT_EQ(socket.written.size(), 1u);
}

// A service that refuses every handshake: chunks keep coming every 45 ms, attempts do not.
TEST_F(QvAsrToolTest, RefusedHandshakesAreRetriedWithAGrowingDelay) {
  std::vector<int64_t> attemptsAt;
  auto refuseNew = [&] {
    while (attemptsAt.size() < sockets.made.size()) {
      attemptsAt.push_back(loop.nowMs());
      sockets.made[attemptsAt.size() - 1]->drop();
    }
  };
  tool.connect(0, 0);
  refuseNew();
  for (int i = 1; i <= 99; ++i) {
    loop.advance(45);
    tool.writeData("x");
    refuseNew();
    EXPECT_LE(sockets.made.size() - attemptsAt.size(), 0u);  // never two at once
  }
  // 4.5 s of chunks: attempts at 0, 0.25, 0.75, 1.75 and 3.75 s at the most.
  ASSERT_GE(attemptsAt.size(), 3u);
  EXPECT_LE(attemptsAt.size(), 5u);
  for (std::size_t i = 2; i < attemptsAt.size(); ++i) {
    EXPECT_GE(attemptsAt[i] - attemptsAt[i - 1], 2 * (attemptsAt[i - 1] - attemptsAt[i - 2]) - 45)
        << "attempt " << i;
  }
  EXPECT_GE(attemptsAt[1] - attemptsAt[0], QvAsrTool::kFirstRetryDelayMs);
  EXPECT_TRUE(delegate.texts(Kind::error).empty());
  EXPECT_EQ(tool.disconnectIndex(), 99);
  tool.writeData("x");
  tool.writeData("x");
  EXPECT_EQ(delegate.texts(Kind::error),
            (std::vector<std::string>{"识别服务已断开", "识别服务已断开"}));

  // The service is back: the next attempt opens, and a chunk offered while connected resets
  // the count.
  loop.advance(QvAsrTool::kMaxRetryDelayMs);
  tool.reConnect();
  sockets.last().open();
  tool.writeData("x");
  EXPECT_EQ(tool.disconnectIndex(), 0);
}

// Presses far faster than any handshake, the service refusing: a bounded number of sockets, and
// the next normal utterance works and carries only its own audio.
TEST_F(QvAsrToolTest, FloodOfPressesCostsBoundedSocketsAndTheNextUtteranceWorks) {
  for (int press = 0; press < 10000; ++press) {
    tool.disconnect();
    tool.connect(0, 0);
    tool.writeData("flood");
    if (press % 2 == 0 && !sockets.made.empty() && sockets.last().connectCalls > 0) {
      sockets.last().drop();  // refused
    }
    if (press % 10 == 0) loop.advance(5);
  }
  tool.disconnect();
  EXPECT_LE(sockets.made.size(), 20u);
  EXPECT_EQ(tool.endedUtterances(), 0u);
  loop.advance(QvAsrTool::kMaxRetryDelayMs);

  tool.connect(0, 0);
  FakeAsrSocket& socket = sockets.last();
  tool.writeData("hello");
  socket.open();
  loop.advance(40);
  tool.disconnect();
  EXPECT_EQ(audioOf(socket), (std::vector<std::string>{"hello", ""}));
  EXPECT_TRUE(isFirstFrame(socket.written[0]));
}

// A press while the connection is still being opened reuses that attempt.
TEST_F(QvAsrToolTest, AtMostOneConnectionAttemptInFlight) {
  for (int press = 0; press < 50; ++press) {
    tool.disconnect();
    tool.connect(0, 0);
    tool.writeData("c" + std::to_string(press));
  }
  ASSERT_EQ(sockets.made.size(), 1u);
  FakeAsrSocket& socket = sockets.last();
  EXPECT_EQ(socket.disconnectCalls, 0);
  socket.open();
  loop.advance(40);
  // Only the last press's audio: the earlier ones ended before anything could be sent.
  EXPECT_EQ(audioOf(socket), (std::vector<std::string>{"c49"}));
  EXPECT_TRUE(isFirstFrame(socket.written[0]));
}

TEST_F(QvAsrToolTest, ChunksWhileTheNetworkIsDownAreCountedWithoutRetry) {
  tool.connect(0, 0);
  sockets.last().drop();
  network.reachable = false;
  for (int i = 0; i < 99; ++i) tool.writeData("x");
  EXPECT_TRUE(delegate.calls().empty());
  tool.writeData("x");
  EXPECT_EQ(delegate.texts(Kind::error),
            (std::vector<std::string>{"当前网络不可用，识别服务已断开"}));
  EXPECT_EQ(sockets.made.size(), 1u);
  EXPECT_EQ(tool.queuedChunks(), 100u);  // kept for when the service is back
}

TEST_F(QvAsrToolTest, ReConnectRestartsTheFrameSequenceAndForgetsPartialText) {
  FakeAsrSocket& first = start(0, 1);
  tool.writeData("a");
  loop.advance(20);
  first.receive(resultMessage(1, "今天", "apd"));
  loop.runUntilIdle();
  first.drop();
  tool.writeData("b");  // not connected: reconnect
  ASSERT_EQ(sockets.made.size(), 2u);
  EXPECT_EQ(first.disconnectCalls, 1);
  FakeAsrSocket& second = *sockets.made[1];
  second.open();
  loop.advance(20);
  ASSERT_EQ(second.written.size(), 1u);
  EXPECT_TRUE(isFirstFrame(second.written[0]));
  EXPECT_EQ(frameAudio(second.written[0]), "b");
  second.receive(resultMessage(1, "很好", "apd"));
  second.receive(resultMessage(2, ""));
  loop.runUntilIdle();
  EXPECT_EQ(delegate.results(), (std::vector<std::pair<std::string, bool>>{{"很好", true}}));
  // Late events of the replaced socket go nowhere.
  first.receive(resultMessage(1, "旧", "apd"));
  loop.runUntilIdle();
  EXPECT_EQ(delegate.texts(Kind::reviser), (std::vector<std::string>{"今天", "很好"}));
}

struct AssemblyRun {
  const char* name;
  std::optional<std::string> dynamicCorr;
  int64_t typingMode;
  std::vector<std::string> messages;
  std::vector<std::string> revisers;
  std::vector<std::pair<std::string, bool>> results;
};

TEST_F(QvAsrToolTest, ResultsAreAssembledOnTheResultQueueAndTheLastClosesTheSocket) {
  const std::vector<std::string> corrected = {
      resultMessage(1, "今天", "apd"), resultMessage(1, "今天天气", "rpl"),
      resultMessage(1, "很好", "apd"), R"({"code":10163,"message":"x"})", resultMessage(2, "")};
  const std::vector<std::string> plain = {resultMessage(1, "你好"), "garbage",
                                          resultMessage(1, "世界"), resultMessage(2, "。")};
  const AssemblyRun runs[] = {
      {"correction, dynamic typing",
       "1",
       0,
       corrected,
       {"今天", "今天天气", "很好"},
       {{"今天天气", false}, {"很好", true}}},
      {"correction, whole sentence",
       std::nullopt,
       1,
       corrected,
       {"今天", "今天天气", "今天天气很好"},
       {{"今天天气很好", true}}},
      {"no correction, whole sentence",
       "0",
       1,
       plain,
       {"你好", "你好世界"},
       {{"你好世界。", true}}},
      {"no correction, dynamic typing",
       "0",
       0,
       plain,
       {"你好", "世界"},
       {{"你好", false}, {"世界", false}, {"。", true}}},
  };
  for (const auto& run : runs) {
    RecordingAsrDelegate recorder;
    tool.setAsrDelegate(&recorder);
    config.setConfig("dynamic_corr", run.dynamicCorr);
    FakeAsrSocket& socket = start(0, run.typingMode);
    for (const auto& message : run.messages) socket.receive(message);
    EXPECT_TRUE(recorder.calls().empty()) << "parsed on the result queue, not in the callback";
    loop.runUntilIdle();
    EXPECT_EQ(recorder.texts(Kind::reviser), run.revisers) << run.name;
    EXPECT_EQ(recorder.results(), run.results) << run.name;
    const auto calls = recorder.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, Kind::isLast) << run.name;
    EXPECT_EQ(socket.disconnectCalls, 1) << run.name;
  }
}

TEST_F(QvAsrToolTest, TranslationResultsNameBothLanguages) {
  config.setConfig("asrLan_tra", "1");
  config.setConfig("traLan", "3");
  FakeAsrSocket& socket = start(1, 1);
  socket.receive(resultMessage(2, "hello"));
  loop.runUntilIdle();
  const auto calls = delegate.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].type, 1);
  EXPECT_EQ(calls[0].form, QvUtils::getIFlyAsrLanValue("1").from);
  EXPECT_EQ(calls[0].to, QvUtils::getBaiduToLanValue("3").language);

  delegate.reset();
  FakeAsrSocket& typing = start(0, 1);
  typing.receive(resultMessage(2, "x"));
  loop.runUntilIdle();
  ASSERT_FALSE(delegate.calls().empty());
  EXPECT_EQ(delegate.calls()[0].to, std::nullopt);
}

TEST_F(QvAsrToolTest, ServiceErrorsProduceNoCallback) {
  FakeAsrSocket& socket = start();
  socket.receive(R"({"code":10165,"message":"invalid handle","sid":""})");
  socket.receive(R"({"code":"10114","data":{"status":2,"result":{"ws":[{"cw":[{"w":"x"}]}]}}})");
  socket.receive("{");
  loop.runUntilIdle();
  EXPECT_TRUE(delegate.calls().empty());
  EXPECT_EQ(socket.disconnectCalls, 0);
}

// Audio queued before the release still reaches the service, whether the socket was open or
// still opening when the user let go.
TEST_F(QvAsrToolTest, DisconnectSendsWhatIsQueuedAtThePaceThenTheEndFrame) {
  tool.connect(0, 0);
  for (int i = 0; i < 3; ++i) tool.writeData("word" + std::to_string(i));
  tool.disconnect();
  loop.advance(200);
  FakeAsrSocket& socket = sockets.last();
  EXPECT_TRUE(socket.written.empty());
  socket.open();
  loop.advance(1);
  EXPECT_EQ(socket.written.size(), 0u);
  loop.advance(19);
  EXPECT_EQ(socket.written.size(), 1u);
  loop.advance(20);
  EXPECT_EQ(socket.written.size(), 2u);
  loop.advance(100);
  ASSERT_EQ(socket.written.size(), 4u);
  EXPECT_TRUE(isFirstFrame(socket.written[0]));
  EXPECT_EQ(frameAudio(socket.written[2]), "word2");
  EXPECT_EQ(frameStatus(socket.written[3]), 2);
  EXPECT_EQ(frameAudio(socket.written[3]), "");
  EXPECT_EQ(tool.status(), 2);
  loop.advance(200);  // the timer stopped with the end frame
  EXPECT_EQ(socket.written.size(), 4u);
}

TEST_F(QvAsrToolTest, DisconnectWithNothingQueuedSendsTheEndFrameAtOnce) {
  FakeAsrSocket& socket = start();
  tool.writeData("a");
  loop.advance(20);
  tool.disconnect();
  ASSERT_EQ(socket.written.size(), 2u);
  EXPECT_EQ(frameStatus(socket.written[1]), 2);
  tool.writeData("late");
  loop.advance(200);
  EXPECT_EQ(socket.written.size(), 2u);
}

TEST_F(QvAsrToolTest, ConnectionLostWhileEndingGivesUpTheRest) {
  FakeAsrSocket& socket = start();
  for (int i = 0; i < 5; ++i) tool.writeData("c");
  tool.disconnect();
  loop.advance(20);
  ASSERT_EQ(socket.written.size(), 1u);
  socket.drop();
  EXPECT_EQ(tool.queuedChunks(), 0u);
  socket.connected = true;  // even if it came back, nothing more is sent
  loop.advance(200);
  EXPECT_EQ(socket.written.size(), 1u);
}

TEST_F(QvAsrToolTest, DestoryStopsTheUploadOnly) {
  FakeAsrSocket& socket = start();
  tool.destory();
  tool.writeData("a");
  loop.advance(200);
  EXPECT_TRUE(socket.written.empty());
  EXPECT_EQ(socket.disconnectCalls, 0);
  socket.receive(resultMessage(2, "still heard"));
  loop.runUntilIdle();
  EXPECT_EQ(delegate.results(), (std::vector<std::pair<std::string, bool>>{{"still heard", true}}));
}

TEST_F(QvAsrToolTest, QueuedWorkFindsTheToolGone) {
  auto other = std::make_unique<QvAsrTool>(QvAsrTool::Services{
      config, loop.queueFactory(), sockets, ServiceEndpoint{"ws", "dictation.test"}, loop});
  other->setAsrDelegate(&delegate);
  other->connect(0, 0);
  FakeAsrSocket& socket = sockets.last();
  socket.open();
  other->writeData("a");
  socket.receive(resultMessage(2, "x"));
  other.reset();
  loop.advance(100);
  socket.receive(resultMessage(2, "y"));
  loop.runUntilIdle();
  EXPECT_TRUE(delegate.calls().empty());
  EXPECT_TRUE(socket.written.empty());
}

// Late audio reports after the release each call disconnect(): the service gets one end frame.
TEST_F(QvAsrToolTest, EndFrameOncePerUtterance) {
  struct Case {
    const char* name;
    int queuedAtRelease;
  } cases[] = {{"nothing queued", 0}, {"tail still queued", 3}};
  for (const auto& c : cases) {
    FakeAsrSocket& socket = start();
    tool.writeData("a");
    loop.advance(20);
    for (int i = 0; i < c.queuedAtRelease; ++i) tool.writeData("t");
    tool.disconnect();
    for (int late = 0; late < 5; ++late) {
      tool.writeData("late");
      tool.disconnect();
      loop.advance(20);
    }
    loop.advance(200);
    EXPECT_EQ(endFrames(socket), 1) << c.name;
    EXPECT_EQ(frameStatus(socket.written.back()), 2) << c.name;
    EXPECT_EQ(socket.written.size(), 2u + static_cast<std::size_t>(c.queuedAtRelease)) << c.name;
  }
  // The next utterance has an end frame of its own.
  FakeAsrSocket& next = start();
  tool.disconnect();
  tool.disconnect();
  EXPECT_EQ(endFrames(next), 1);
}

// The handshake never succeeds: what was said is dropped and the user told, and none of it is
// sent at the start of the next utterance.
TEST_F(QvAsrToolTest, AudioOfAFailedUtteranceIsNeverSentWithTheNext) {
  struct Case {
    const char* name;
    bool refusedBeforeRelease;
  } cases[] = {{"refused while speaking", true}, {"refused after the release", false}};
  for (const auto& c : cases) {
    toasts.clear();
    tool.connect(0, 0);
    FakeAsrSocket& failing = sockets.last();
    if (c.refusedBeforeRelease) failing.drop();
    for (int i = 0; i < 3; ++i) tool.writeData("old" + std::to_string(i));
    tool.disconnect();
    if (!c.refusedBeforeRelease) failing.drop();
    loop.runUntilIdle();
    EXPECT_EQ(toasts, (std::vector<std::string>{QvAsrTool::kLostText})) << c.name;
    EXPECT_EQ(tool.queuedChunks(), 0u) << c.name;

    loop.advance(QvAsrTool::kMaxRetryDelayMs);
    tool.connect(0, 0);
    FakeAsrSocket& next = sockets.last();
    ASSERT_NE(&next, &failing) << c.name;
    next.open();
    tool.writeData("new");
    loop.advance(60);
    EXPECT_EQ(audioOf(next), (std::vector<std::string>{"new"})) << c.name;
    EXPECT_TRUE(failing.written.empty()) << c.name;
    tool.disconnect();
    loop.advance(QvAsrTool::kMaxRetryDelayMs);
  }
}

// A second press before the first utterance's final result: the first keeps its connection,
// and its results come first even when the second's arrive earlier.
TEST_F(QvAsrToolTest, PreviousUtterancesResultsComeBeforeTheNext) {
  config.setConfig("dynamic_corr", "0");
  FakeAsrSocket& first = start(0, 0);
  tool.writeData("a");
  loop.advance(20);
  tool.disconnect();
  tool.connect(0, 0);
  FakeAsrSocket& second = sockets.last();
  ASSERT_NE(&first, &second);
  EXPECT_EQ(first.disconnectCalls, 0);
  EXPECT_EQ(tool.endedUtterances(), 1u);
  second.open();
  second.receive(resultMessage(1, "新的"));
  loop.runUntilIdle();
  EXPECT_TRUE(delegate.results().empty()) << "held until the first utterance is complete";
  first.receive(resultMessage(1, "旧的"));
  first.receive(resultMessage(2, "。"));
  second.receive(resultMessage(2, "句子"));
  loop.runUntilIdle();
  EXPECT_EQ(delegate.results(),
            (std::vector<std::pair<std::string, bool>>{
                {"旧的", false}, {"。", true}, {"新的", false}, {"句子", true}}));
  EXPECT_EQ(first.disconnectCalls, 1);  // closed after its final result
  first.drop();
  EXPECT_EQ(tool.endedUtterances(), 0u);
  EXPECT_TRUE(toasts.empty());
}

// The earlier utterance never completes: its connection ends or the wait runs out; then the
// next one's results flow and the user is told the earlier one failed.
TEST_F(QvAsrToolTest, PreviousUtteranceThatNeverCompletesReleasesTheNext) {
  config.setConfig("dynamic_corr", "0");
  for (bool connectionEnds : {true, false}) {
    delegate.reset();
    toasts.clear();
    FakeAsrSocket& first = start(0, 0);
    tool.writeData("a");
    loop.advance(20);
    tool.disconnect();
    tool.connect(0, 0);
    FakeAsrSocket& second = sockets.last();
    second.open();
    first.receive(resultMessage(1, "旧"));
    second.receive(resultMessage(1, "新"));
    loop.runUntilIdle();
    EXPECT_EQ(delegate.results(), (std::vector<std::pair<std::string, bool>>{{"旧", false}}));
    if (connectionEnds) {
      first.drop();
    } else {
      loop.advance(QvAsrTool::kFinalResultWaitMs);
    }
    loop.runUntilIdle();
    EXPECT_EQ(delegate.results(),
              (std::vector<std::pair<std::string, bool>>{{"旧", false}, {"新", false}}));
    EXPECT_EQ(toasts, (std::vector<std::string>{QvAsrTool::kLostText}));
    EXPECT_EQ(tool.endedUtterances(), 0u);
    second.receive(resultMessage(2, ""));
    loop.runUntilIdle();
    second.drop();
    loop.advance(QvAsrTool::kMaxRetryDelayMs);
  }
}

// A service that floods results faster than the result queue handles them loses the excess
// rather than growing the queue without end.
TEST_F(QvAsrToolTest, ResultBacklogIsBounded) {
  config.setConfig("dynamic_corr", "0");
  FakeAsrSocket& socket = start(0, 0);
  const std::string big(100 * 1000, 'a');
  for (int i = 0; i < 60; ++i) socket.receive(resultMessage(1, big));
  loop.runUntilIdle();
  const auto delivered = delegate.results().size();
  EXPECT_GT(delivered, 0u);
  EXPECT_LE(delivered, QvAsrTool::kMaxResultBacklogBytes / big.size());
  // Once handled, results flow again.
  socket.receive(resultMessage(2, "end"));
  loop.runUntilIdle();
  EXPECT_EQ(delegate.results().back(), (std::pair<std::string, bool>{"end", true}));
}

// The service sends its final result and closes at once: the close reaches the client before
// the result queue has handled the final. That is a success, not a failed utterance.
TEST_F(QvAsrToolTest, CloseRightAfterTheFinalIsNoFailure) {
  config.setConfig("dynamic_corr", "0");
  FakeAsrSocket& socket = start(0, 0);
  tool.writeData("a");
  loop.advance(20);
  tool.disconnect();
  socket.receive(resultMessage(2, "完"));
  socket.drop();
  loop.runUntilIdle();
  EXPECT_EQ(delegate.results(), (std::vector<std::pair<std::string, bool>>{{"完", true}}));
  EXPECT_TRUE(toasts.empty());
}

// A service in process that has shown the user why it fails is not echoed by a second message.
TEST_F(QvAsrToolTest, FailureTheServiceAlreadyShowedIsNotToldAgain) {
  tool.connect(0, 0);
  sockets.last().drop(QvWebSocketError{
      QvWebSocketError::kDomain, 1, "unusable", {{QvWebSocketError::kUserToldKey, 1}}});
  tool.writeData("a");
  tool.disconnect();
  loop.runUntilIdle();
  EXPECT_TRUE(toasts.empty());
  EXPECT_EQ(tool.queuedChunks(), 0u);
}

TEST_F(QvAsrToolTest, AudioQueueIsBounded) {
  tool.connect(0, 0);
  network.reachable = false;
  for (std::size_t i = 0; i < QvAsrTool::kMaxQueuedChunks + 50; ++i) tool.writeData("x");
  EXPECT_EQ(tool.queuedChunks(), QvAsrTool::kMaxQueuedChunks);
}

}  // namespace
