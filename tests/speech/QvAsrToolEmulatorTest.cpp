// The dictation client through the real WebSocket client against the local service emulator,
// which checks the signed URL and recognises the tone code in the audio it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "ServiceEmulator.h"
#include "SpeechFakes.h"
#include "TapSocket.h"
#include "TempDir.h"
#include "ToneCode.h"
#include "core/CoreServices.h"
#include "core/MD5Util.h"
#include "core/QvConfig.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/std/StdLoop.h"
#include "speech/QvAsrTool.h"
#include "speech/QvWebSocketAsrSocket.h"

using Kind = RecordingAsrDelegate::Kind;
using Results = std::vector<std::pair<std::string, bool>>;

namespace {

constexpr std::size_t kChunkBytes = 1280;
const std::string kSpoken = "你好，世界。";

// The system clock moved by a fixed offset.
class SkewedClock final : public platform::Clock {
 public:
  explicit SkewedClock(int64_t offsetMs) : offsetMs_(offsetMs) {}
  int64_t nowMs() const override { return platform::SystemClock::instance().nowMs() + offsetMs_; }

 private:
  int64_t offsetMs_;
};

std::vector<std::string> speak(const std::string& text) {
  const std::vector<uint8_t> pcm = ToneCode::encodeBytes(text);
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < pcm.size(); at += kChunkBytes) {
    const std::size_t size = std::min(kChunkBytes, pcm.size() - at);
    chunks.push_back(MD5Util::base64(pcm.data() + at, size));
  }
  return chunks;
}

// Polls a condition another thread makes true; false after the limit.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // poll interval, not a timer
  }
  return true;
}

bool isPrefix(const std::string& prefix, const std::string& of) {
  return of.compare(0, prefix.size(), prefix) == 0;
}

class EmulatorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(emulator.port(), 0) << emulator.startError();
    mainLoop.start();
  }
  void TearDown() override {
    // The client and its sockets go on the main loop's thread, where their callbacks run; then
    // the releases they posted there run before the loop stops.
    onMainLoop([this] {
      tool.reset();
      taps.clear();
    });
    onMainLoop([] {});
    mainLoop.stop();
  }

  void onMainLoop(std::function<void()> task) {
    std::promise<void> done;
    mainLoop.post([&] {
      task();
      done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }

  QvAsrTool& makeTool(platform::Clock* clock = nullptr, AsrCredentials credentials = {},
                      std::string host = {}) {
    scope.emplace(core::CoreServices{clock ? clock : &platform::SystemClock::instance(), &mainLoop,
                                     &center, &network});
    tool = std::make_unique<QvAsrTool>(QvAsrTool::Services{
        config, queues, taps, ServiceEndpoint{"ws", host.empty() ? emulator.host() : host},
        mainLoop, std::move(credentials)});
    tool->setAsrDelegate(&delegate);
    return *tool;
  }

  // Feeds the chunks from a producer thread as the audio would come: a few ahead of the upload.
  void produce(const std::vector<std::string>& chunks) {
    std::thread producer([&] {
      for (const auto& chunk : chunks) {
        ASSERT_TRUE(waitUntil([&] { return tool->queuedChunks() < 3; }));
        tool->writeData(chunk);
      }
    });
    producer.join();
    ASSERT_TRUE(waitUntil([&] { return tool->queuedChunks() == 0; }));
  }

  // Sockets released by tasks still queued on the stopped main loop use these until the loop
  // goes, so they are declared first.
  platform::OpenSslRandom random;
  platform::LinuxStreamConnector connector;
  ServiceEmulator emulator;
  platform::StdLoop mainLoop;
  platform::StdQueueFactory queues;
  core::NotificationCenter center;
  FakeNetwork network;
  std::optional<core::ScopedCoreServices> scope;
  testsupport::TempDir dir;
  QvConfig config{dir.file("settings.json")};
  QvWebSocketAsrSocketFactory sockets{QvWebSocket::Services{connector, random}, mainLoop};
  TapSocketFactory taps{sockets};
  RecordingAsrDelegate delegate;
  std::unique_ptr<QvAsrTool> tool;
};

struct AssemblyCase {
  const char* name;
  const char* dynamicCorr;
  int64_t typingMode;
  Results results;
  std::string lastShown;  // the last reviser text
};

class EmulatorAssemblyTest : public EmulatorTest,
                             public testing::WithParamInterface<AssemblyCase> {};

TEST_P(EmulatorAssemblyTest, WholeUtteranceGivesTheSettledText) {
  const AssemblyCase& c = GetParam();
  config.setConfig("dynamic_corr", c.dynamicCorr);
  makeTool().connect(0, c.typingMode);
  ASSERT_TRUE(taps.last()->waitConnected());
  produce(speak(kSpoken));
  tool->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), c.results);
  const auto calls = delegate.calls();
  EXPECT_EQ(calls.back().kind, Kind::isLast);
  for (const auto& call : calls) {
    EXPECT_NE(call.kind, Kind::error) << call.text;
    EXPECT_EQ(call.type, 0);
  }
  // What was shown while speaking: the sentence so far (whole-sentence) or the open piece.
  const auto revisers = delegate.texts(Kind::reviser);
  ASSERT_FALSE(revisers.empty());
  for (const auto& text : revisers) {
    EXPECT_TRUE(c.typingMode == 1 ? isPrefix(text, kSpoken)
                                  : kSpoken.find(text) != std::string::npos)
        << text;
  }
  EXPECT_EQ(revisers.back(), c.lastShown);
  // The client closed the socket normally after the final result.
  ASSERT_TRUE(taps.last()->waitEnded());
  if (auto error = taps.last()->error()) {
    EXPECT_EQ(error->code, 1000) << error->description;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FourCases, EmulatorAssemblyTest,
    // The emulator reveals the text sentence by sentence; without correction each sentence
    // comes once it is complete and the final result holds no words.
    testing::Values(
        AssemblyCase{
            "CorrectionDynamicTyping", "1", 0, {{"你好，", false}, {"世界。", true}}, "世界。"},
        AssemblyCase{"CorrectionWholeSentence", "1", 1, {{kSpoken, true}}, kSpoken},
        AssemblyCase{"PlainWholeSentence", "0", 1, {{kSpoken, true}}, kSpoken},
        AssemblyCase{"PlainDynamicTyping",
                     "0",
                     0,
                     {{"你好，", false}, {"世界。", false}, {"", true}},
                     "世界。"}),
    [](const testing::TestParamInfo<AssemblyCase>& p) { return std::string(p.param.name); });

struct RefusalCase {
  const char* name;
  int64_t clockOffsetMs;
  std::string secret;
  int64_t httpStatus;
};

class EmulatorRefusalTest : public EmulatorTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(EmulatorRefusalTest, RefusedHandshakeEndsTheSocketWithoutCallbacks) {
  const RefusalCase& c = GetParam();
  SkewedClock clock(c.clockOffsetMs);
  AsrCredentials credentials;
  if (!c.secret.empty()) credentials.apiSecret = c.secret;
  makeTool(&clock, credentials).connect(0, 0);
  auto tap = taps.last();
  ASSERT_TRUE(tap->waitEnded());
  ASSERT_TRUE(tap->error());
  EXPECT_EQ(tap->error()->userInfo[QvWebSocketError::kHttpStatusKey], c.httpStatus);
  EXPECT_TRUE(waitUntil([&] { return !tool->isReConnect(); }));
  EXPECT_FALSE(tap->isConnected());
  EXPECT_TRUE(delegate.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Signing, EmulatorRefusalTest,
                         testing::Values(RefusalCase{"WrongSecret", 0, std::string(32, '0'), 401},
                                         RefusalCase{"DateFiveMinutesAhead", 301000, "", 403},
                                         RefusalCase{"DateFiveMinutesBehind", -400000, "", 403}),
                         [](const testing::TestParamInfo<RefusalCase>& p) {
                           return std::string(p.param.name);
                         });

TEST_F(EmulatorTest, WrongFrameSequenceIsAServiceErrorDroppedSilently) {
  makeTool().connect(0, 0);
  auto first = taps.last();
  ASSERT_TRUE(first->waitConnected());
  tool->disconnect();  // nothing said: the end frame is the first frame the service sees
  ASSERT_TRUE(first->waitEnded());
  const auto messages = first->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(AsrResultParser::codeOf(messages[0]), 10165) << messages[0];

  // The next utterance proves the error went through the result queue without a callback.
  tool->connect(0, 0);
  ASSERT_TRUE(taps.last()->waitConnected());
  produce(speak("好"));
  tool->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), (Results{{"好", true}}));
}

TEST_F(EmulatorTest, LostServiceIsRetriedUntil99ChunksThenReported) {
  makeTool().connect(0, 0);
  ASSERT_TRUE(taps.last()->waitConnected());
  const auto chunks = speak("你好");
  for (std::size_t i = 0; i < 5; ++i) tool->writeData(chunks[i]);
  ASSERT_TRUE(waitUntil([&] { return tool->queuedChunks() == 0; }));
  emulator.kill();
  ASSERT_TRUE(taps.last()->waitEnded());
  ASSERT_TRUE(waitUntil([&] { return !tool->isReConnect(); }));

  const std::size_t before = taps.count();
  for (int i = 1; i <= 99; ++i) {
    tool->writeData(chunks[0]);
    ASSERT_EQ(taps.count(), before + static_cast<std::size_t>(i)) << "chunk " << i;
    ASSERT_TRUE(taps.last()->waitEnded()) << "chunk " << i;
    ASSERT_TRUE(waitUntil([&] { return !tool->isReConnect(); }));
  }
  EXPECT_TRUE(delegate.calls().empty());
  tool->writeData(chunks[0]);
  tool->writeData(chunks[0]);
  EXPECT_EQ(delegate.texts(Kind::error),
            (std::vector<std::string>{"识别服务已断开", "识别服务已断开"}));
  EXPECT_EQ(taps.count(), before + 99);
}

// A short word, released before the connection opened, is still typed.
TEST_F(EmulatorTest, ShortUtteranceReleasedBeforeTheSocketOpenedReachesTheService) {
  taps.holdNextConnect();
  makeTool().connect(0, 0);
  for (const auto& chunk : speak("好")) tool->writeData(chunk);
  tool->disconnect();
  EXPECT_TRUE(tool->isReConnect());
  EXPECT_FALSE(taps.last()->isConnected());
  taps.last()->releaseConnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), (Results{{"好", true}}));
  EXPECT_EQ(tool->queuedChunks(), 0u);
}

}  // namespace
