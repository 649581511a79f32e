// The translation clients over real HTTP against the service emulator, which checks their
// signatures and parses their bodies strictly.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "ChildServer.h"
#include "RecordingTranslateDelegate.h"
#include "core/CoreServices.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/std/StdLoop.h"
#include "translate/BaiduTraTool.h"
#include "translate/QvTranslateTool.h"

namespace {

// Reports the network as reachable for the core services the fixture installs.
struct ReachableNetwork : platform::NetworkInfo {
  bool isReachable() const override { return true; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
};

// The emulator's phrase table: what a phrase in one language becomes in another.
std::string phrase(const std::string& language, std::size_t row) {
  // Parses the phrase file afresh on each call; at() throws when the row or language is missing,
  // and get throws when the entry is not a string.
  std::ifstream in(TESSALY_PHRASES);
  const auto table = nlohmann::json::parse(in);
  return table["phrases"].at(row).at(language).get<std::string>();
}

class TranslatorEmulatorTest : public ::testing::Test {
 protected:
  TranslatorEmulatorTest() { loop.start(); }
  // The lambda captures gone by reference, which holds because the destructor waits on it before
  // returning or stopping the loop.
  ~TranslatorEmulatorTest() override {
    // The clients live on the loop's thread and die there.
    std::promise<void> gone;
    loop.post([&] {
      tool.reset();
      gone.set_value();
    });
    gone.get_future().wait();
    loop.stop();
  }

  testsupport::ChildServer startEmulator(const std::vector<std::string>& faults = {}) {
    // Port 0 lets the emulator choose a free one, read back through port(); each fault becomes its
    // own --fault pair.
    std::vector<std::string> argv{TESSALY_TEST_PYTHON, TESSALY_SERVICES_EMULATOR, "--port", "0"};
    for (const auto& fault : faults) {
      argv.push_back("--fault");
      argv.push_back(fault);
    }
    return testsupport::ChildServer(argv);
  }

  template <typename Tool>
  void use(const testsupport::ChildServer& emulator, const char* role) {
    // Starts from the built-in endpoint for the role and points only its scheme and host at the
    // emulator. The client is built on the loop thread and the call waits for that, so tool is set
    // before translate runs; building a new one there also destroys the previous one on that
    // thread.
    ServiceEndpoint endpoint = ServiceEndpoints::defaults().get(role);
    endpoint.scheme = "http";
    endpoint.host = "127.0.0.1:" + std::to_string(emulator.port());
    std::promise<void> made;
    loop.post([&] {
      tool = std::make_unique<Tool>(Translator::Services{http, loop, endpoint, nullptr});
      tool->set_delegate(&delegate);
      made.set_value();
    });
    made.get_future().wait();
  }

  // Sends one request and waits for its answer.
  RecordingTranslateDelegate::Call translate(const std::string& text, const std::string& from,
                                             const std::string& to) {
    std::promise<void> asked;
    loop.post([&] {
      // Clearing calls first makes calls[0] the answer to this request.
      delegate.calls.clear();
      tool->trans(text, kSelectTextTranslation, true, from, to);
      asked.set_value();
    });
    asked.get_future().wait();
    // Polls every 20 ms for up to 30 s. Each look at delegate.calls is posted to the loop, so the
    // vector is only touched on the loop's thread; at the deadline the failure is recorded and a
    // default Call with ok false comes back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::promise<std::optional<RecordingTranslateDelegate::Call>> seen;
      loop.post([&] {
        seen.set_value(delegate.calls.empty()
                           ? std::nullopt
                           : std::optional<RecordingTranslateDelegate::Call>(delegate.calls[0]));
      });
      if (auto call = seen.get_future().get()) return *call;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no answer for " << text;
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  platform::StdLoop loop;
  ReachableNetwork network;
  core::NotificationCenter center;
  core::ScopedCoreServices services{core::CoreServices{nullptr, &loop, &center, &network}};
  platform::CurlHttpClient http;
  RecordingTranslateDelegate delegate;
  std::unique_ptr<Translator> tool;
};

TEST_F(TranslatorEmulatorTest, RelayTranslatesAndTextWithReservedCharactersArrivesIntact) {
  auto emulator = startEmulator();
  ASSERT_NE(emulator.port(), 0) << emulator.startError();
  use<QvTranslateTool>(emulator, ServiceEndpoints::kTranslateRelay);

  // Two table phrases sent back to back should come back as their English versions joined by one
  // space.
  auto call = translate(phrase("zh", 0) + phrase("zh", 3), "zh", "en");
  EXPECT_TRUE(call.ok) << call.text;
  EXPECT_EQ(call.text, phrase("en", 0) + " " + phrase("en", 3));

  // Nothing here is in the table: it comes back exactly as sent.
  const std::string tricky = "Tom & Jerry + 50% = 🐱 a=b";
  // The ampersand, plus, percent, equals sign and emoji are reserved or multibyte in a form body;
  // equal text both ways shows the encoding round-trips.
  call = translate(tricky, "en", "zh");
  EXPECT_TRUE(call.ok) << call.text;
  EXPECT_EQ(call.text, tricky);
  EXPECT_EQ(call.originalText, tricky);
}

TEST_F(TranslatorEmulatorTest, GeneralApiSignsAndJoinsLines) {
  auto emulator = startEmulator();
  ASSERT_NE(emulator.port(), 0) << emulator.startError();
  use<BaiduTraTool>(emulator, ServiceEndpoints::kTranslateApi);
  // The line feed splits the text into two lines, which come back as two pieces.
  const std::string text = phrase("en", 0) + " & " + phrase("en", 4) + " + 100%\n🐱";
  auto call = translate(text, "auto", "zh");
  EXPECT_TRUE(call.ok) << call.text;
  // Lines come back as separate pieces, joined without a separator.
  EXPECT_EQ(call.text, phrase("zh", 0) + " & " + phrase("zh", 4) + " + 100%🐱");
}

TEST_F(TranslatorEmulatorTest, ServiceFailuresReachTheCaller) {
  struct Case {
    const char* fault;
    const char* reason;
  } cases[] = {
      {"translate_relay:status=500", "翻译结果错误1 HTTP 500"},
      {"translate_relay:garbage", "翻译结果错误2"},
      {"translate_relay:drop", "翻译结果错误1"},
  };
  // Each case gets a fresh emulator with one fault; it is destroyed at the end of the iteration,
  // and use replaces the client.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    auto emulator = startEmulator({c.fault});
    ASSERT_NE(emulator.port(), 0) << emulator.startError();
    use<QvTranslateTool>(emulator, ServiceEndpoints::kTranslateRelay);
    auto call = translate("你好", "zh", "en");
    EXPECT_FALSE(call.ok);
    // rfind with position 0 tests that the reason starts with the expected text, so details after
    // it do not matter.
    EXPECT_EQ(call.text.rfind(c.reason, 0), 0u) << call.text;
    EXPECT_EQ(call.originalText, "你好");
  }
}

}  // namespace
