// The offline engine behind the dictation client's socket seam, on virtual time with a word
// recogniser: the real client, its result assembly and the engine's answers, refusals and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ManualLoop.h"
#include "OfflineFakes.h"
#include "SpeechFakes.h"
#include "TempDir.h"
#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "speech/AsrFrames.h"
#include "speech/AsrResultParser.h"
#include "speech/QvAsrTool.h"
#include "speech/offline/OfflineAsrSocket.h"
#include "speech/offline/OfflineDictationEngine.h"

using Kind = RecordingAsrDelegate::Kind;
using nlohmann::json;

namespace {

// Each value picks a word the word recogniser reports; in the expectations below, 1 to 4 give "go
// forward ten meters" and 5 gives "back".
const std::vector<int16_t> kGoForwardTenMeters = {1, 2, 3, 4};
// 8 chunks of 640 samples at 16 kHz, 40 ms each, give each word 320 ms of audio.
constexpr int kChunksPerWord = 8;  // 320 ms

class OfflineEngineTest : public testing::Test {
 protected:
  // Without startEngine the engine is left to load its model when it first needs it.
  explicit OfflineEngineTest(std::string loadProblem = {}, bool startEngine = true)
      : loader_(new FakeLoader(recognizer, std::move(loadProblem))),
        engine(loop.queueFactory(), loop, std::unique_ptr<OfflineRecognizerLoader>(loader_)) {
    // Only toasts that carry a string are recorded, and the destructor removes the observer before
    // the members it writes to are destroyed.
    toasts_ = center.addObserver("show_toast", [this](const core::Notification& n) {
      if (const auto* text = n.objectAs<std::string>()) toasts.push_back(*text);
    });
    tool.setAsrDelegate(&delegate);
    // Tests that pass false can check that nothing is loaded until the first utterance.
    if (startEngine) engine.start();
  }
  ~OfflineEngineTest() override { center.removeObserver(toasts_); }

  // One utterance through the client: connect, the words' audio at the upload pace, release.
  void dictate(const std::vector<int16_t>& words, int64_t type = 0, int64_t typingMode = 0) {
    // Running the loop before any audio lets the connection be established, so the first chunk is
    // not written to a closed socket.
    tool.connect(type, typingMode);
    loop.runUntilIdle();
    for (int16_t word : words) {
      for (int i = 0; i < kChunksPerWord; ++i) {
        tool.writeData(wordChunk(word));
        // Advancing one upload interval per chunk keeps the audio at the pace the client uploads
        // it.
        loop.advance(QvAsrTool::kUploadIntervalMs);
      }
    }
    tool.disconnect();
    // After release, two seconds of virtual time let the final result reach the delegate.
    loop.advance(2000);
  }

  // A socket of the engine, outside the client, for frames the client would never write.
  std::shared_ptr<AsrSocket> openSocket(const std::shared_ptr<RecordingSocketEvents>& events) {
    // The socket goes straight to the engine, so a test can send malformed or out-of-order frames.
    auto socket = sockets.makeSocket("unused", events);
    socket->connect();
    loop.runUntilIdle();
    return socket;
  }
  // Builds an English opening frame; progressive false clears dynamic_corr, as the two-socket test
  // needs.
  static std::string first(const std::string& chunk, bool progressive = true) {
    AsrUtterance u;
    u.asrLan.language = "en_us";
    u.dynamic_corr = progressive;
    return AsrFrames::first("app", u, chunk);
  }

  testsupport::ManualLoop loop;
  core::NotificationCenter center;
  FakeNetwork network;
  // Installs the loop's clock, the loop, the center and the fake network as core services for the
  // fixture's lifetime; it is declared before the engine and client that use them.
  core::ScopedCoreServices scope{core::CoreServices{&loop.clock(), &loop, &center, &network}};
  testsupport::TempDir dir;
  QvConfig config{dir.file("settings.json")};
  // Declared before loader_, so the loader is given this pointer while it is still null; it stays
  // null until the loader runs.
  WordRecognizer* recognizer = nullptr;  // made by the loader, owned by the engine
  int loads() const { return loader_->loads; }

 private:
  // A raw copy of the loader handed to the engine, kept so loads() can count loads after ownership
  // has moved. It is declared before engine so it is set when the engine is constructed.
  FakeLoader* loader_;

 protected:
  OfflineDictationEngine engine;
  // Declared after engine and before tool, so the client is destroyed before its sockets and the
  // sockets before the engine.
  OfflineAsrSocketFactory sockets{engine, loop};
  RecordingAsrDelegate delegate;
  QvAsrTool tool{
      {config, loop.queueFactory(), sockets, ServiceEndpoint{"ws", "unused.test"}, loop}};
  std::vector<std::string> toasts;

 private:
  core::NotificationCenter::Token toasts_ = 0;
};

// dynamicCorr is the setting string and typingMode is passed to connect. showsWhileSpeaking says
// whether reviser texts are expected.
struct ModeCase {
  const char* name;
  const char* dynamicCorr;
  int64_t typingMode;
  bool showsWhileSpeaking;
};

class OfflineDictationModeTest : public OfflineEngineTest,
                                 public testing::WithParamInterface<ModeCase> {};

TEST_P(OfflineDictationModeTest, TheClientTypesWhatWasHeardWhenTheKeyIsReleased) {
  config.setConfig("asrLan", "1");  // English
  config.setConfig("dynamic_corr", GetParam().dynamicCorr);
  dictate(kGoForwardTenMeters, 0, GetParam().typingMode);

  const std::vector<std::pair<std::string, bool>> typed = {{"go forward ten meters", true}};
  // In every mode only one result is typed, and it comes once the key is released.
  EXPECT_EQ(delegate.results(), typed);
  ASSERT_FALSE(delegate.calls().empty());
  EXPECT_EQ(delegate.calls().back().kind, Kind::isLast);
  const auto shown = delegate.texts(Kind::reviser);
  if (GetParam().showsWhileSpeaking) {
    // The correction window follows the recogniser's growing guess.
    const std::vector<std::string> growing = {"go", "go forward", "go forward ten",
                                              "go forward ten meters"};
    EXPECT_EQ(shown, growing);
  } else {
    EXPECT_TRUE(shown.empty());
  }
  ASSERT_NE(recognizer, nullptr);
  // 4 words × 8 chunks × 640 samples = 20480 samples, so every uploaded sample reached the
  // recogniser.
  EXPECT_EQ(recognizer->received.size(), kGoForwardTenMeters.size() * kChunksPerWord * 640);
  // One utterance opens and closes the recogniser exactly once.
  EXPECT_EQ(recognizer->starts, 1);
  EXPECT_EQ(recognizer->finishes, 1);
  EXPECT_EQ(toasts, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, OfflineDictationModeTest,
                         testing::Values(ModeCase{"CorrectionDynamicTyping", "1", 0, true},
                                         ModeCase{"CorrectionWholeSentence", "1", 1, true},
                                         ModeCase{"PlainDynamicTyping", "0", 0, false},
                                         ModeCase{"PlainWholeSentence", "0", 1, false}),
                         [](const testing::TestParamInfo<ModeCase>& p) {
                           // The case name becomes the test's suffix.
                           return std::string(p.param.name);
                         });

TEST_F(OfflineEngineTest, DictatesWithoutANetwork) {
  // An unreachable network must not stop offline dictation or cause a toast.
  network.reachable = false;
  config.setConfig("asrLan", "1");  // English
  dictate(kGoForwardTenMeters);
  const std::vector<std::pair<std::string, bool>> typed = {{"go forward ten meters", true}};
  EXPECT_EQ(delegate.results(), typed);
  EXPECT_EQ(toasts, std::vector<std::string>{});
}

TEST_F(OfflineEngineTest, UtterancesBeforeTheModelIsReadyWaitForIt) {
  // The constructor started the engine but the loop has not run yet, so the model is still
  // loading.
  EXPECT_EQ(engine.state(), OfflineDictationEngine::State::loading);
  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = sockets.makeSocket("unused", events);
  socket->connect();
  // Written before the engine queue ran at all.
  socket->writeString(first(wordChunk(1)));
  socket->writeString(AsrFrames::end());
  loop.runUntilIdle();
  EXPECT_EQ(engine.state(), OfflineDictationEngine::State::ready);
  EXPECT_EQ(events->connects, 1);
  ASSERT_FALSE(events->messages.empty());
  auto last = AsrResultParser::parse(events->messages.back());
  ASSERT_TRUE(last);
  // The tests treat status 2 as the final result.
  EXPECT_EQ(last->status, 2);
  // Open until the client, having its final result, closes it.
  EXPECT_EQ(events->disconnects, 0);
  EXPECT_TRUE(socket->isConnected());
  socket->disconnect();
  loop.runUntilIdle();
  EXPECT_EQ(events->disconnects, 1);
  EXPECT_FALSE(events->lastError);
}

TEST_F(OfflineEngineTest, AnotherLanguageIsToldOnceAndRecognisedAsEnglish) {
  config.setConfig("asrLan", "0");  // Chinese
  // Two utterances with a non-English setting: the toast must come only once across both.
  dictate({1, 2});
  dictate({3});
  ASSERT_EQ(toasts.size(), 1u);
  // The toast text must mention the language named in the expectation.
  EXPECT_NE(toasts[0].find("英语"), std::string::npos) << toasts[0];
  const std::vector<std::pair<std::string, bool>> typed = {{"go forward", true}, {"ten", true}};
  EXPECT_EQ(delegate.results(), typed);
}

TEST_F(OfflineEngineTest, EnglishNeedsNoWord) {
  config.setConfig("asrLan", "1");
  dictate({1});
  EXPECT_EQ(toasts, std::vector<std::string>{});
}

class OfflineModelFailureTest : public OfflineEngineTest {
 protected:
  // A non-empty problem makes the fake loader fail with that text.
  OfflineModelFailureTest() : OfflineEngineTest("/models/en-us/mdef is missing") {}
};

TEST_F(OfflineModelFailureTest, OneToastWithTheReasonAndUtterancesFailAsConnections) {
  // Lets the load that start() queued run and fail.
  loop.runUntilIdle();
  EXPECT_EQ(engine.state(), OfflineDictationEngine::State::failed);
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_NE(toasts[0].find("/models/en-us/mdef is missing"), std::string::npos) << toasts[0];

  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = openSocket(events);
  EXPECT_FALSE(socket->isConnected());
  EXPECT_EQ(events->connects, 0);
  // A connection to a failed engine never reports a connect, only one disconnect with the
  // unavailable code.
  EXPECT_EQ(events->disconnects, 1);
  ASSERT_TRUE(events->lastError);
  EXPECT_EQ(events->lastError->code, OfflineDictationEngine::kUnavailable);

  // Through the client too: nothing is typed, and the model's problem is not told again (the
  // client says the utterance failed in its own words).
  dictate(kGoForwardTenMeters);
  dictate({1});
  EXPECT_TRUE(delegate.results().empty());
  const auto aboutTheModel = std::count_if(toasts.begin(), toasts.end(), [](const std::string& t) {
    return t.find("mdef is missing") != std::string::npos;
  });
  EXPECT_EQ(aboutTheModel, 1);
}

// The model is loaded for the first utterance, not at start, and that utterance is not lost.
struct LazyLoadCase {
  const char* name;
  const char* problem;
  std::vector<std::pair<std::string, bool>> typed;
};

class OfflineLazyLoadTest : public OfflineEngineTest,
                            public testing::WithParamInterface<LazyLoadCase> {
 protected:
  // startEngine is false, so the model is loaded only when the first utterance needs it.
  OfflineLazyLoadTest() : OfflineEngineTest(GetParam().problem, false) {}
};

TEST_P(OfflineLazyLoadTest, TheFirstUtteranceLoadsTheModelOnce) {
  config.setConfig("asrLan", "1");
  // 600000 ms = ten minutes of idle time must not trigger a load.
  loop.advance(600000);  // ten idle minutes
  EXPECT_EQ(loads(), 0);
  EXPECT_EQ(engine.state(), OfflineDictationEngine::State::idle);

  dictate(kGoForwardTenMeters);
  dictate({5});
  // A single load serves both utterances; after a failure the second utterance does not load
  // again.
  EXPECT_EQ(loads(), 1);
  EXPECT_EQ(delegate.results(), GetParam().typed);
  // A non-empty problem is the damaged-model case.
  if (*GetParam().problem) {
    EXPECT_EQ(engine.state(), OfflineDictationEngine::State::failed);
    const std::string problem = GetParam().problem;
    const auto aboutTheModel = std::count_if(toasts.begin(), toasts.end(), [&](const auto& t) {
      return t.find(problem) != std::string::npos;
    });
    EXPECT_EQ(aboutTheModel, 1);
  } else {
    EXPECT_EQ(engine.state(), OfflineDictationEngine::State::ready);
    EXPECT_TRUE(toasts.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineLazyLoadTest,
    testing::Values(
        LazyLoadCase{"ModelUsable", "", {{"go forward ten meters", true}, {"back", true}}},
        LazyLoadCase{"ModelDamaged", "/models/en-us/mdef is missing", {}}),
    [](const testing::TestParamInfo<LazyLoadCase>& p) { return std::string(p.param.name); });

TEST_F(OfflineEngineTest, RefusedFramesEndTheSessionWithTheServicesCode) {
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    // Each case pairs bad frames with the code that must appear both in the last message and in
    // the socket error.
    int64_t code;
  } cases[] = {
      {"not json", {"garbage"}, 10160},
      {"following frame first", {AsrFrames::following(wordChunk(1))}, 10165},
      {"bad base64 mid-utterance", {first(wordChunk(1)), AsrFrames::following("a$==")}, 10161},
      {"too much in one frame",
       {first(wordChunk(1)), AsrFrames::following(wordChunk(1, 6000))},
       10163},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own socket and events, so disconnect counts do not carry over.
    auto events = std::make_shared<RecordingSocketEvents>();
    auto socket = openSocket(events);
    for (const auto& frame : c.frames) socket->writeString(frame);
    loop.runUntilIdle();
    ASSERT_FALSE(events->messages.empty());
    EXPECT_EQ(AsrResultParser::codeOf(events->messages.back()), c.code);
    EXPECT_EQ(events->disconnects, 1);
    ASSERT_TRUE(events->lastError);
    EXPECT_EQ(events->lastError->code, c.code);
    EXPECT_FALSE(socket->isConnected());
    // The recogniser is free for the next utterance.
    ASSERT_NE(recognizer, nullptr);
    // A refusal must close the recogniser, or the ordinary dictation after the loop would find it
    // busy.
    EXPECT_FALSE(recognizer->open);
    // Later frames go nowhere.
    socket->writeString(AsrFrames::end());
    loop.runUntilIdle();
    // The end frame after the refusal must not cause a second disconnect.
    EXPECT_EQ(events->disconnects, 1);
  }
  // After every refusal an ordinary utterance still types its word.
  dictate({4});
  const std::vector<std::pair<std::string, bool>> typed = {{"meters", true}};
  EXPECT_EQ(delegate.results(), typed);
}

TEST_F(OfflineEngineTest, AnUtteranceWithoutItsLastFrameEndsWithWhatWasHeardWhenTheNextBegins) {
  auto eventsA = std::make_shared<RecordingSocketEvents>();
  auto eventsB = std::make_shared<RecordingSocketEvents>();
  auto a = openSocket(eventsA);
  auto b = openSocket(eventsB);
  // Both utterances use non-progressive frames, so each socket expects only its final message.
  a->writeString(first(wordChunk(1), false));
  a->writeString(AsrFrames::following(wordChunk(2)));
  // B's opening frame comes while A is still open, so it must end A with words 1 and 2 before B
  // starts.
  b->writeString(first(wordChunk(5), false));
  b->writeString(AsrFrames::end());
  a->writeString(AsrFrames::following(wordChunk(3)));  // too late: A is over
  loop.runUntilIdle();

  auto finalOf = [](const std::vector<std::string>& messages) {
    auto result = AsrResultParser::parse(messages.at(messages.size() - 1));
    return result && result->status == 2 ? result->text : std::string("<none>");
  };
  EXPECT_EQ(finalOf(eventsA->messages), "go forward");
  EXPECT_EQ(finalOf(eventsB->messages), "back");
  // A's late frame produced no further message.
  EXPECT_EQ(eventsA->messages.size(), 1u);  // nothing for the late frame
  EXPECT_EQ(eventsA->disconnects, 0);
  EXPECT_EQ(eventsB->disconnects, 0);
  // Two starts and two finishes: A was finished when B began.
  EXPECT_EQ(recognizer->starts, 2);
  EXPECT_EQ(recognizer->finishes, 2);
}

TEST_F(OfflineEngineTest, AClosedOrDroppedSocketFreesTheRecogniser) {
  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = openSocket(events);
  socket->writeString(first(wordChunk(1)));
  loop.runUntilIdle();
  ASSERT_TRUE(recognizer->open);
  // Closing mid-utterance must close the recogniser without an error.
  socket->disconnect();
  loop.runUntilIdle();
  EXPECT_FALSE(recognizer->open);
  EXPECT_EQ(events->disconnects, 1);
  EXPECT_FALSE(events->lastError);

  // The same events object is reused, so disconnects stays at the 1 from the first socket.
  auto dropped = openSocket(events);
  dropped->writeString(first(wordChunk(2)));
  // Releasing the last reference must also free the recogniser; starts 2 shows the second
  // utterance did open it.
  dropped.reset();  // released without a disconnect
  loop.runUntilIdle();
  EXPECT_FALSE(recognizer->open);
  EXPECT_EQ(recognizer->starts, 2);
}

TEST_F(OfflineEngineTest, AFloodOfFramesIsRefusedBeyondTheQueueBound) {
  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = openSocket(events);
  socket->writeString(first(wordChunk(1)));
  // All frames are written before the loop runs, so they pile up beyond the engine's pending
  // bound.
  const int64_t written = OfflineDictationEngine::kMaxPendingFrames + 200;
  for (int64_t i = 1; i < written; ++i) socket->writeString(AsrFrames::following(wordChunk(1)));
  loop.runUntilIdle();
  ASSERT_TRUE(events->lastError);
  EXPECT_EQ(events->lastError->code, OfflineDictationEngine::kUnavailable);
  EXPECT_EQ(events->disconnects, 1);
  // At most kMaxPendingFrames frames of 640 samples were processed before the flood was refused.
  EXPECT_LE(recognizer->received.size(),
            static_cast<std::size_t>(OfflineDictationEngine::kMaxPendingFrames) * 640);
  EXPECT_FALSE(recognizer->open);
}

TEST_F(OfflineEngineTest, SamplesSplitAcrossFramesAreJoined) {
  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = openSocket(events);
  // 0x0102, 0x0304, -2 as little-endian bytes, cut after 1, 2 and 3 bytes.
  const std::vector<std::vector<uint8_t>> pieces = {{0x02}, {0x01, 0x04}, {0x03, 0xfe, 0xff}};
  // Each frame holds a part of a sample; the engine must keep the leftover byte until the next
  // frame arrives.
  socket->writeString(first(MD5Util::base64(pieces[0])));
  socket->writeString(AsrFrames::following(MD5Util::base64(pieces[1])));
  socket->writeString(AsrFrames::following(MD5Util::base64(pieces[2])));
  socket->writeString(AsrFrames::end());
  loop.runUntilIdle();
  // 0x02,0x01 → 0x0102; 0x04,0x03 → 0x0304; 0xfe,0xff → 0xfffe, which is -2.
  const std::vector<int16_t> samples = {0x0102, 0x0304, -2};
  EXPECT_EQ(recognizer->received, samples);
  EXPECT_EQ(events->disconnects, 0);
}

TEST_F(OfflineEngineTest, AnUtteranceEndsAtTheServicesTimeLimitWithWhatWasHeard) {
  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = openSocket(events);
  // Base64 gives 3 bytes for every 4 characters and a sample takes 2 bytes, so 4000 characters
  // would be 3000 bytes, 1500 samples.
  const std::size_t perFrame = OfflineFrameReader::kMaxAudioChars / 4 * 3 / 2;  // samples
  const std::string word = wordChunk(3, perFrame);
  // kMaxUtteranceMs at 16 samples per millisecond.
  const std::size_t limit = OfflineDictationEngine::kMaxUtteranceMs * 16;  // samples
  // Five frames beyond the limit, so the audio sent crosses it.
  const std::size_t frames = limit / perFrame + 5;
  socket->writeString(first(word));
  for (std::size_t i = 1; i < frames; ++i) socket->writeString(AsrFrames::following(word));
  loop.runUntilIdle();
  auto final = AsrResultParser::parse(events->messages.back());
  ASSERT_TRUE(final);
  EXPECT_EQ(final->status, 2);
  // Hitting the limit ends the utterance with a final result but leaves the socket open.
  EXPECT_EQ(events->disconnects, 0);
  EXPECT_GE(recognizer->received.size(), limit);
  // The recogniser stops within the frame that crosses the limit, so it holds at least the limit
  // but less than one more frame.
  EXPECT_LT(recognizer->received.size(), limit + perFrame);
  EXPECT_FALSE(recognizer->open);
}

// The program's end: sockets released late, and a model that fails as the engine goes.
TEST(OfflineEngineLifetimeTest, NothingReachesAnEngineThatIsGone) {
  testsupport::ManualLoop loop;
  // The engine runs its queue on this timeline, so the test chooses when engine work runs relative
  // to the main loop.
  testsupport::ManualLoop engineTime;  // the engine queue's own timeline, run separately
  core::NotificationCenter center;
  core::ScopedCoreServices scope{core::CoreServices{&loop.clock(), &loop, &center, nullptr}};
  int toasts = 0;
  auto token = center.addObserver("show_toast", [&](const core::Notification&) { ++toasts; });
  WordRecognizer* unused = nullptr;
  // The loader fails with "model gone", and its recogniser pointer is never read.
  auto engine = std::make_unique<OfflineDictationEngine>(
      engineTime.queueFactory(), loop, std::make_unique<FakeLoader>(unused, "model gone"));
  OfflineAsrSocketFactory sockets{*engine, loop};
  auto events = std::make_shared<RecordingSocketEvents>();
  auto socket = sockets.makeSocket("unused", events);
  engine->start();
  socket->connect();
  socket->writeString(AsrFrames::first("app", AsrUtterance{}, wordChunk(1)));
  // The toast for the failed load is still pending on the main loop.
  engineTime.runUntilIdle();  // the load fails; its toast waits on the main loop
  // Destroying the engine before the main loop runs must drop the pending toast, which the count
  // of 0 checks.
  engine.reset();
  loop.runUntilIdle();
  EXPECT_EQ(toasts, 0);
  // Writing, disconnecting and releasing the socket after the engine is destroyed, then running
  // both loops, must all complete; the test asserts nothing else.
  socket->writeString(AsrFrames::end());
  socket->disconnect();
  socket.reset();
  engineTime.runUntilIdle();
  loop.runUntilIdle();
  center.removeObserver(token);
}

}  // namespace
