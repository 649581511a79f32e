// The dictation client through the real WebSocket client against the local service emulator,
// which checks the signed URL and recognises the tone code in the audio it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "RawPeer.h"
#include "ServiceEmulator.h"
#include "SpeechFakes.h"
#include "TapSocket.h"
#include "TempDir.h"
#include "TestCertificates.h"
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

// The system clock, moved by an offset the test changes while it runs.
class MovableClock final : public platform::Clock {
 public:
  int64_t nowMs() const override { return platform::SystemClock::instance().nowMs() + offsetMs; }
  std::atomic<int64_t> offsetMs{0};
};

std::size_t threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  }
  return 0;
}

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

// The test CA and its certificates, made once for the whole program.
TestCertificates& certificates() {
  static TestCertificates made;
  return made;
}

std::vector<std::string> tlsArgs(const std::string& certName) {
  return {"--cert", certificates().certFile(certName), "--key", certificates().keyFile(certName)};
}

platform::TlsTrust testCaTrust() {
  return {false, certificates().caFile()};
}

// A connection attempt that blocks until the test lets it go, as a name look-up can: it does not
// notice cancelling either.
class BlockingConnector final : public platform::StreamConnector {
 public:
  explicit BlockingConnector(platform::StreamConnector& real) : real_(real) {}

  std::unique_ptr<platform::ByteStream> open(const platform::StreamEndpoint& endpoint,
                                             const std::atomic<bool>& cancelled,
                                             platform::StreamError& error) override {
    {
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !blocking_; });
    }
    return real_.open(endpoint, cancelled, error);
  }
  void setBlocking(bool blocking) {
    {
      std::lock_guard lock(mutex_);
      blocking_ = blocking;
    }
    changed_.notify_all();
  }
  bool waitEntered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_ >= count; });
  }
  int entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
  }

 private:
  platform::StreamConnector& real_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool blocking_ = true;
  int entered_ = 0;
};

class EmulatorTest : public testing::Test {
 protected:
  explicit EmulatorTest(const std::vector<std::string>& emulatorArgs = {},
                        platform::TlsTrust trust = {})
      : connector(trust), emulator(emulatorArgs) {}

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
  // True when the main loop runs a task within the limit.
  bool mainLoopResponds(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto done = std::make_shared<std::promise<void>>();
    mainLoop.post([done] { done->set_value(); });
    return done->get_future().wait_for(limit) == std::future_status::ready;
  }

  QvAsrTool& makeTool(platform::Clock* clock = nullptr, AsrCredentials credentials = {},
                      std::string host = {}, std::string scheme = "ws",
                      AsrSocketFactory* factory = nullptr) {
    scope.emplace(core::CoreServices{clock ? clock : &platform::SystemClock::instance(), &mainLoop,
                                     &center, &network});
    tool = std::make_unique<QvAsrTool>(
        QvAsrTool::Services{config, queues, factory ? *factory : taps,
                            ServiceEndpoint{scheme, host.empty() ? emulator.host() : host},
                            mainLoop, std::move(credentials)});
    tool->setAsrDelegate(&delegate);
    return *tool;
  }
  void destroyTool() {
    onMainLoop([this] { tool.reset(); });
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
                                         RefusalCase{"DateSixMinutesAhead", 360000, "", 403},
                                         RefusalCase{"DateSixMinutesBehind", -360000, "", 403}),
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

TEST_F(EmulatorTest, LostServiceIsRetriedWithABackOffThen99ChunksAreReported) {
  makeTool().connect(0, 0);
  ASSERT_TRUE(taps.last()->waitConnected());
  const auto chunks = speak("你好");
  for (std::size_t i = 0; i < 5; ++i) tool->writeData(chunks[i]);
  ASSERT_TRUE(waitUntil([&] { return tool->queuedChunks() == 0; }));
  emulator.kill();
  ASSERT_TRUE(taps.last()->waitEnded());
  ASSERT_TRUE(waitUntil([&] { return !tool->isReConnect(); }));

  // 99 chunks as fast as they come: one attempt at a time, and none again before the back-off.
  const std::size_t before = taps.count();
  for (int i = 1; i <= 99; ++i) tool->writeData(chunks[0]);
  EXPECT_GE(taps.count(), before + 1);
  EXPECT_LE(taps.count(), before + 2);
  EXPECT_TRUE(delegate.calls().empty());
  tool->writeData(chunks[0]);
  tool->writeData(chunks[0]);
  EXPECT_EQ(delegate.texts(Kind::error),
            (std::vector<std::string>{"识别服务已断开", "识别服务已断开"}));
}

// The user presses again while the name look-up of the connection hangs: the main loop keeps
// running, no second attempt starts, and once the look-up returns the utterance goes through.
TEST_F(EmulatorTest, HungConnectionAttemptNeverBlocksTheMainLoop) {
  BlockingConnector blocking(connector);
  QvWebSocketAsrSocketFactory slowSockets{QvWebSocket::Services{blocking, random}, mainLoop};
  makeTool(nullptr, {}, {}, "ws", &slowSockets);
  onMainLoop([this] { tool->connect(0, 0); });
  ASSERT_TRUE(blocking.waitEntered(1));
  for (int press = 0; press < 3; ++press) {
    mainLoop.post([this] {
      tool->disconnect();
      tool->connect(0, 0);
    });
  }
  const bool responsive = mainLoopResponds();
  const int attempts = blocking.entered();
  blocking.setBlocking(false);
  EXPECT_TRUE(responsive) << "the main loop waited for the hung connection attempt";
  EXPECT_EQ(attempts, 1);

  ASSERT_TRUE(waitUntil([&] { return !tool->isReConnect(); }));
  produce(speak("好"));
  tool->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), (Results{{"好", true}}));

  // Gone while its next attempt hangs: the main loop does not wait for that either.
  blocking.setBlocking(true);
  onMainLoop([this] { tool->connect(0, 0); });
  ASSERT_TRUE(blocking.waitEntered(attempts + 1));
  mainLoop.post([this] { tool.reset(); });
  const bool responsiveAfterDestroy = mainLoopResponds();
  blocking.setBlocking(false);
  EXPECT_TRUE(responsiveAfterDestroy);
  destroyTool();  // slowSockets goes at the end of this test, the tool first
}

// Thousands of presses while the service refuses every handshake (the date is off): bounded
// sockets and threads, and once the service takes the date again the next utterance works.
TEST_F(EmulatorTest, FloodOfPressesWhileRefusedThenANormalUtterance) {
  MovableClock clock;
  clock.offsetMs = 400000;
  makeTool(&clock);
  const auto chunk = speak("x").front();
  onMainLoop([] {});
  const std::size_t threadsBefore = threadCount();
  std::size_t threadsMost = threadsBefore;
  for (int batch = 0; batch < 20; ++batch) {
    onMainLoop([&] {
      for (int press = 0; press < 100; ++press) {
        tool->disconnect();
        tool->connect(0, 1);
        tool->writeData(chunk);
      }
    });
    threadsMost = std::max(threadsMost, threadCount());
  }
  onMainLoop([this] { tool->disconnect(); });
  EXPECT_LE(taps.count(), 20u);
  EXPECT_LE(threadsMost, threadsBefore + 16) << "threads before the presses: " << threadsBefore;
  EXPECT_TRUE(delegate.results().empty());

  clock.offsetMs = 0;
  onMainLoop([this] { tool->connect(0, 1); });
  produce(speak("好"));
  tool->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), (Results{{"好", true}}));
}

// The device's late audio reports after the release each end the utterance again; a strict
// service fails an utterance that gets a frame after its end frame.
class SlowFinalEmulatorTest : public EmulatorTest {
 protected:
  SlowFinalEmulatorTest() : EmulatorTest({"--dictation-final-delay", "1.0"}) {}
};

TEST_F(SlowFinalEmulatorTest, LateAudioReportsAfterTheReleaseSendNoSecondEndFrame) {
  makeTool().connect(0, 1);
  ASSERT_TRUE(taps.last()->waitConnected());
  const auto chunks = speak("你好");
  produce(chunks);
  tool->disconnect();
  for (int late = 0; late < 5; ++late) {
    tool->writeData(chunks.back());
    tool->disconnect();
  }
  ASSERT_TRUE(taps.last()->waitEnded());
  for (const auto& message : taps.last()->messages()) {
    EXPECT_EQ(AsrResultParser::codeOf(message), 0) << message;
  }
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), (Results{{"你好", true}}));
}

// Over TLS with a certificate the client trusts, and every way the secure connection can fail:
// each failure is an error, never a plain-text fall-back.
class SecureEmulatorTest : public EmulatorTest {
 protected:
  SecureEmulatorTest() : EmulatorTest(tlsArgs("localhost"), testCaTrust()) {}
  void SetUp() override {
    ASSERT_TRUE(certificates().ok()) << "openssl could not make the test certificates";
    EmulatorTest::SetUp();
  }
  std::string localhost(const ServiceEmulator& server) const {
    return "localhost:" + std::to_string(server.port());
  }
};

TEST_F(SecureEmulatorTest, WssEndpointCarriesTheUtterance) {
  makeTool(nullptr, {}, localhost(emulator), "wss").connect(0, 1);
  ASSERT_TRUE(taps.last()->waitConnected());
  produce(speak("你好"));
  tool->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast));
  EXPECT_EQ(delegate.results(), (Results{{"你好", true}}));
}

TEST_F(SecureEmulatorTest, TlsFailuresAreErrorsWithoutFallBack) {
  ServiceEmulator plain;
  ServiceEmulator wrongName(tlsArgs("other"));
  ASSERT_NE(plain.port(), 0) << plain.startError();
  ASSERT_NE(wrongName.port(), 0) << wrongName.startError();
  platform::LinuxStreamConnector systemTrust;
  QvWebSocketAsrSocketFactory untrusting{QvWebSocket::Services{systemTrust, random}, mainLoop};
  TapSocketFactory untrustingTaps{untrusting};
  struct Case {
    const char* name;
    std::string host;
    TapSocketFactory* factory;
  } cases[] = {
      {"plain-text answer", localhost(plain), &taps},
      {"wrong host name", localhost(wrongName), &taps},
      {"unknown authority", localhost(emulator), &untrustingTaps},
  };
  for (const auto& c : cases) {
    delegate.reset();
    makeTool(nullptr, {}, c.host, "wss", c.factory).connect(0, 1);
    auto tap = c.factory->last();
    const auto chunks = speak("好");
    for (const auto& chunk : chunks) tool->writeData(chunk);
    ASSERT_TRUE(tap->waitEnded()) << c.name;
    ASSERT_TRUE(tap->error()) << c.name;
    EXPECT_EQ(tap->error()->domain, "tls") << c.name << ": " << tap->error()->description;
    EXPECT_FALSE(tap->isConnected()) << c.name;
    EXPECT_TRUE(tap->messages().empty()) << c.name;
    tool->disconnect();
    EXPECT_TRUE(delegate.results().empty()) << c.name;
    destroyTool();
  }
  onMainLoop([&] { untrustingTaps.clear(); });
}

// A result far larger than any dictation answer closes the connection with 1009 before the
// client has taken it in.
TEST_F(EmulatorTest, HugeResultClosesTheConnection) {
  RawPeer peer;
  auto events = std::make_shared<TapSocket>(std::weak_ptr<AsrSocket::Events>{}, false);
  std::shared_ptr<AsrSocket> socket = sockets.makeSocket(peer.url("/v2/iat"), events->events());
  events->attach(socket);
  socket->connect();
  ASSERT_TRUE(peer.handshake());
  ASSERT_TRUE(events->waitConnected());
  // A 16 MB text result, announced whole, of which the first 4 KB arrive.
  std::vector<uint8_t> head{0x81, 127};
  for (int shift = 56; shift >= 0; shift -= 8) {
    head.push_back(static_cast<uint8_t>((uint64_t{16} << 20) >> shift));
  }
  head.insert(head.end(), 4096, '{');
  peer.send(head);
  const auto close = peer.readFrame();
  ASSERT_TRUE(close.has_value());
  EXPECT_EQ(close->opcode, 8);
  EXPECT_EQ(close->payload, (std::vector<uint8_t>{0x03, 0xF1}));
  peer.closeConnection();
  ASSERT_TRUE(events->waitEnded());
  ASSERT_TRUE(events->error());
  EXPECT_EQ(events->error()->code, 1009);
  EXPECT_TRUE(events->messages().empty());
  onMainLoop([&] {
    socket.reset();
    events.reset();
  });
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
