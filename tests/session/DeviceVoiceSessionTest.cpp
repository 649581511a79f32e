// A device's voice session on virtual time: results typed with the punctuation and return rules
// as the device's function runs and stops, a dictation error stopping the function, and
// copyText pasting through the clipboard.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceTestBed.h"
#include "FakeHttpClient.h"
#include "SpeechFakes.h"
#include "core/FormEncoding.h"
#include "device/QvHidDevice.h"
#include "session/DeviceVoiceSession.h"
#include "translate/QvTranslateTool.h"

namespace {

constexpr platform::HidHandle kHandle = 7;

class RecordingKeyboard final : public platform::Keyboard {
 public:
  bool isAvailable() override { return true; }
  bool typePrintable(const std::string& utf8) override {
    events.push_back("type " + utf8);
    return true;
  }
  bool pressReturn() override {
    events.push_back("return");
    return true;
  }
  bool paste() override {
    events.push_back("paste");
    return true;
  }
  bool copy() override { return true; }
  std::vector<std::string> events;
};

class RecordingPasteboard final : public platform::Pasteboard {
 public:
  explicit RecordingPasteboard(std::vector<std::string>& events) : events_(events) {}
  void setString(const std::string& utf8) override {
    events_.push_back("clipboard " + utf8);
    text = utf8;
  }
  std::optional<std::string> string() const override { return text; }
  std::optional<std::string> text;

 private:
  std::vector<std::string>& events_;
};

std::string finalResult(const std::string& text) {
  return R"({"code": 0, "message": "success", "sid": "x", "data": {"status": 2, "result": )"
         R"({"sn": 1, "ls": true, "ws": [{"cw": [{"w": ")" +
         text + R"("}]}]}}})";
}

class RecordingHandOver final : public VoiceHandOver {
 public:
  void handOver(const std::string& utterance) override { utterances.push_back(utterance); }
  std::vector<std::string> utterances;
};

class DeviceVoiceSessionTest : public testing::Test {
 protected:
  DeviceVoiceSessionTest() : pasteboard(keyboard.events) {
    bed.backend.start(listener);
    network.reachable = true;
    services.emplace(core::CoreServices{&bed.loop.clock(), &bed.loop, &bed.center, &network});
    DeviceEnvironment env = bed.environment();
    env.makeVoiceHooks = [this](QvHidDevice& owner) -> std::unique_ptr<VoiceSessionHooks> {
      DeviceVoiceSession::Services voice{bed.loop,
                                         bed.loop.queueFactory(),
                                         bed.config,
                                         sockets,
                                         ServiceEndpoint{"ws", "127.0.0.1:9"},
                                         keyboard,
                                         nullptr,
                                         nullptr,
                                         &pasteboard,
                                         &ai,
                                         &control};
      voice.makeTranslator = [this]() -> std::unique_ptr<Translator> {
        if (!withTranslator) return nullptr;
        return std::make_unique<QvTranslateTool>(
            Translator::Services{http, bed.loop, ServiceEndpoint{"http", "127.0.0.1:9"}});
      };
      voice.startSelectText = [this] { ++selectTextStarts; };
      auto made = std::make_unique<DeviceVoiceSession>(owner, std::move(voice));
      session = made.get();
      return made;
    };
    device = std::make_unique<QvHidDevice>(
        platform::HidDeviceDescription{kHandle, 0x248A, 0x8100, 64, 64}, bed.backend, env, nullptr);
    bed.backend.input(kHandle, FakeHidBackend::vendor(0x69));
    bed.loop.runUntilIdle();
  }
  ~DeviceVoiceSessionTest() override {
    device.reset();
    bed.loop.advance(100);
  }

  struct NoListener : platform::HidBackend::Listener {
    void hidDeviceAttached(const platform::HidDeviceDescription&) override {}
    void hidDeviceRemoved(platform::HidHandle) override {}
  } listener;
  DeviceTestBed bed;
  FakeNetwork network;
  std::optional<core::ScopedCoreServices> services;
  FakeSocketFactory sockets;
  RecordingKeyboard keyboard;
  RecordingPasteboard pasteboard;
  RecordingHandOver ai;
  RecordingHandOver control;
  testsupport::FakeHttpClient http;
  bool withTranslator = true;
  int selectTextStarts = 0;
  DeviceVoiceSession* session = nullptr;
  std::unique_ptr<QvHidDevice> device;
};

}  // namespace

TEST_F(DeviceVoiceSessionTest, FinalResultAfterReleaseEndsTheLineWhileOneDuringTypingDoesNot) {
  bed.config.setConfig("simulate_return", "1");
  bed.config.setConfig("dynamic_corr", "0");
  bed.config.setConfig("typing_mode", "1");
  device->asr();
  bed.loop.advance(50);
  ASSERT_FALSE(sockets.made.empty());
  sockets.last().open();
  sockets.last().receive(finalResult("今天"));  // arrives while the key is still held
  bed.loop.advance(50);
  EXPECT_EQ(keyboard.events, std::vector<std::string>{"type 今天"});

  device->asr();  // a second utterance
  bed.loop.advance(50);
  sockets.last().open();
  device->stop();  // the key is released; the final result is still on its way
  sockets.last().receive(finalResult("，很好。"));
  bed.loop.advance(50);
  EXPECT_EQ(keyboard.events, (std::vector<std::string>{"type 今天", "type ，很好。", "return"}));
  EXPECT_EQ(device->slot().ASRTYPE, RecordingSlot::kIdle);
}

// Voice to the AI application hands every utterance over and keeps running; voice control hands
// one over and stops. Neither types anything.
TEST_F(DeviceVoiceSessionTest, AiAndControlUtterancesAreHandedOverNotTyped) {
  device->ai();
  bed.loop.advance(50);
  sockets.last().open();
  sockets.last().receive(finalResult("写一首诗"));
  bed.loop.advance(50);
  EXPECT_EQ(ai.utterances, std::vector<std::string>{"写一首诗"});
  EXPECT_NE(device->slot().ASRTYPE, RecordingSlot::kIdle);
  device->stop();
  bed.loop.advance(50);

  device->control();
  bed.loop.advance(50);
  sockets.last().open();
  sockets.last().receive(finalResult("打开计算器"));
  bed.loop.advance(50);
  EXPECT_EQ(control.utterances, std::vector<std::string>{"打开计算器"});
  EXPECT_EQ(device->slot().ASRTYPE, RecordingSlot::kIdle);
  EXPECT_TRUE(keyboard.events.empty());
}

TEST_F(DeviceVoiceSessionTest, DictationErrorIsLoggedAndStopsTheFunction) {
  network.reachable = false;
  device->asr();
  bed.loop.advance(50);
  EXPECT_EQ(bed.config.getConfig("record_id"), std::to_string(kHandle));
  for (int i = 0; i < 100; ++i) session->writeData("AAAA");
  bed.loop.advance(50);
  EXPECT_EQ(bed.count(bed.logs, "当前网络不可用，识别服务已断开"), 1u);
  EXPECT_EQ(device->slot().ASRTYPE, RecordingSlot::kIdle);
  EXPECT_EQ(bed.config.getConfig("record_id"), "0");
}

TEST_F(DeviceVoiceSessionTest, CopyTextPutsTheTextOnTheClipboardThenPastes) {
  session->copyText("翻译结果");
  EXPECT_TRUE(keyboard.events.empty());  // on the main loop
  bed.loop.runUntilIdle();
  EXPECT_EQ(keyboard.events, (std::vector<std::string>{"clipboard 翻译结果", "paste"}));
}

// The paste goes on the typing queue, after a result already on its way there, rather than
// cutting into the text (or waiting for it on the main loop).
TEST_F(DeviceVoiceSessionTest, CopyTextPastesAfterTheResultBeforeIt) {
  bed.config.setConfig("dynamic_corr", "0");
  bed.config.setConfig("typing_mode", "1");
  device->asr();
  bed.loop.advance(50);
  ASSERT_FALSE(sockets.made.empty());
  sockets.last().open();
  sockets.last().receive(finalResult("今天"));
  session->copyText("翻译结果");
  bed.loop.advance(50);
  EXPECT_EQ(keyboard.events,
            (std::vector<std::string>{"clipboard 翻译结果", "type 今天", "paste"}));
}

// What is pasted gets the same cleaning as what is typed: no line feed, escape or bidi override
// from a service reaches the focused window through the clipboard either.
TEST_F(DeviceVoiceSessionTest, CopyTextPastesOnlyPrintableText) {
  session->copyText("rm -rf ~/tmp\n\x1b[2J\r\t\u202Eok\u200B 好");
  session->copyText("\n\r\x1b");  // nothing printable: nothing pasted
  bed.loop.runUntilIdle();
  EXPECT_EQ(keyboard.events, (std::vector<std::string>{"clipboard rm -rf ~/tmp[2Jok 好", "paste"}));
}

namespace {

std::string relayAnswer(const std::string& content) {
  return R"({"retCode": "0000", "content": ")" + content + R"("})";
}

// The text field of a relay request's form body.
std::string sentText(const testsupport::FakeHttpClient::Exchange& exchange) {
  const std::string& body = exchange.request.body;
  const std::size_t at = body.find("text=");
  return at == std::string::npos ? "" : body.substr(at + 5, body.find("&sign=") - at - 5);
}

}  // namespace

// Voice translation: one request per recognised sentence; the translations are typed in the
// order the sentences were spoken even when the service answers the later one first, joined
// by the punctuation rule, with only their printable characters.
TEST_F(DeviceVoiceSessionTest, VoiceTranslationTypesAnswersInTheOrderSpoken) {
  bed.config.setConfig("typing_mode", "1");
  const char* spoken[] = {"你好。", "世界"};
  for (const char* sentence : spoken) {
    device->tra();
    bed.loop.advance(50);
    ASSERT_FALSE(sockets.made.empty());
    sockets.last().open();
    sockets.last().receive(finalResult(sentence));
    bed.loop.advance(50);
  }
  ASSERT_EQ(http.exchanges.size(), 2u);
  EXPECT_EQ(sentText(http.exchanges[0]), FormEncoding::percentEncode("你好。"));
  EXPECT_EQ(sentText(http.exchanges[1]), FormEncoding::percentEncode("世界"));
  EXPECT_NE(http.exchanges[0].request.body.find("from=zh&to=en"), std::string::npos);
  EXPECT_TRUE(keyboard.events.empty());

  http.answer(1, 200, relayAnswer(". World\\t!"));
  bed.loop.advance(50);
  EXPECT_TRUE(keyboard.events.empty());  // waits for the sentence before it
  http.answer(0, 200, relayAnswer("Hello."));
  bed.loop.advance(50);
  EXPECT_EQ(keyboard.events, (std::vector<std::string>{"type Hello.", "type  World!"}));
  EXPECT_EQ(bed.count(bed.logs, "翻译结果  Hello."), 1u);
}

TEST_F(DeviceVoiceSessionTest, VoiceTranslationBetweenOneLanguageTypesTheTextUnsent) {
  bed.config.setConfig("typing_mode", "1");
  bed.config.setConfig("asrLan_tra", "1");  // English spoken; the target is English by default
  device->tra();
  bed.loop.advance(50);
  sockets.last().open();
  sockets.last().receive(finalResult("good morning"));
  bed.loop.advance(50);
  EXPECT_TRUE(http.exchanges.empty());
  EXPECT_EQ(keyboard.events, std::vector<std::string>{"type good morning"});
}

// A failed request and a session without a client both tell the user; nothing is typed, and a
// later sentence still goes through.
TEST_F(DeviceVoiceSessionTest, VoiceTranslationFailureIsLoggedAndToasted) {
  bed.config.setConfig("typing_mode", "1");
  device->tra();
  bed.loop.advance(50);
  sockets.last().open();
  sockets.last().receive(finalResult("你好"));
  bed.loop.advance(50);
  ASSERT_EQ(http.exchanges.size(), 1u);
  http.answer(0, 500, "oops");
  bed.loop.advance(50);
  EXPECT_EQ(std::count_if(
                bed.logs.begin(), bed.logs.end(),
                [](const std::string& line) { return line.starts_with("翻译结果错误1 HTTP 500"); }),
            1);
  EXPECT_EQ(bed.count(bed.notes, "show_toast"), 1u);
  EXPECT_TRUE(keyboard.events.empty());

  device->tra();
  bed.loop.advance(50);
  sockets.last().open();
  sockets.last().receive(finalResult("再见"));
  bed.loop.advance(50);
  ASSERT_EQ(http.exchanges.size(), 2u);
  http.answer(1, 200, relayAnswer("Bye"));
  bed.loop.advance(50);
  EXPECT_EQ(keyboard.events, std::vector<std::string>{"type Bye"});
}

TEST_F(DeviceVoiceSessionTest, StartHCRunsTheSelectTextFlow) {
  session->startHC();
  EXPECT_EQ(selectTextStarts, 1);
}
