// The recognisers on real threads: the service client over real HTTP against the services
// emulator (which checks the signing and reads the image with tesseract), and the offline
// engine with Tesseract on its own queue. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "ChildServer.h"
#include "core/CoreServices.h"
#include "core/NotificationCenter.h"
#include "ocr/OfflineOcrEngine.h"
#include "ocr/QvOCRTransTool.h"
#include "ocr/TesseractLineRecognizer.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/std/StdLoop.h"

namespace {

// Bounds each wait for an answer.
constexpr auto kLimit = std::chrono::seconds(60);

struct ReachableNetwork : platform::NetworkInfo {
  bool isReachable() const override { return true; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
};

std::string fixture(const std::string& name) {
  // Reads the fixture's raw bytes, as a capture's PNG would arrive.
  std::ifstream in(std::string(TESSALY_TEST_DATA_DIR) + "/ocr/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string joined(const OcrResult& result) {
  std::string text;
  // Each line ends in "|" and spaces are dropped: {"Hello OCR", "你好世界"} gives "HelloOCR你好世界|".
  for (const auto& line : result.lines) text += line.Content + "|";
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Answers arrive on the loop's thread; the test waits on its own.
struct WaitingDelegate : QvOCRTransToolDelegate {
  void resultBack(uint64_t tag, OcrResult result) override {
    // Written on the loop's thread and read by the test under the same mutex, so ThreadSanitizer
    // sees no race.
    std::lock_guard<std::mutex> lock(mutex);
    answers.emplace_back(tag, std::move(result));
    arrived.notify_all();
  }
  std::optional<std::pair<uint64_t, OcrResult>> waitForTag(uint64_t tag) {
    std::unique_lock<std::mutex> lock(mutex);
    std::optional<std::pair<uint64_t, OcrResult>> found;
    // Scans every answer each time it is woken and keeps the last one with the tag; gives nullopt
    // if none comes within kLimit.
    arrived.wait_for(lock, kLimit, [&] {
      for (const auto& answer : answers) {
        if (answer.first == tag) found = answer;
      }
      return found.has_value();
    });
    return found;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::pair<uint64_t, OcrResult>> answers;
};

class OcrThreadsTest : public ::testing::Test {
 protected:
  OcrThreadsTest() { loop.start(); }
  ~OcrThreadsTest() override {
    // The engine is destroyed on the loop's thread, where it was made and used, and before the
    // loop stops.
    onLoop([this] { engine.reset(); });
    loop.stop();
  }

  void onLoop(const std::function<void()>& task) {
    std::promise<void> done;
    // The task is captured by reference; this is sound only because the caller blocks until the
    // task has run.
    loop.post([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }
  void serviceAt(const testsupport::ChildServer& emulator) {
    onLoop([&] {
      // Built on the loop; replacing an earlier engine also destroys that one there.
      engine = std::make_unique<QvOCRTransTool>(QvOCRTransTool::Services{
          http, loop, *workQueue,
          ServiceEndpoint{"http", "127.0.0.1:" + std::to_string(emulator.port()), {}}});
      engine->set_ocrDelegate(&delegate);
    });
  }
  testsupport::ChildServer startEmulator(const std::vector<std::string>& faults = {}) {
    // Port 0 lets the emulator pick a free port, which port() later reports; each fault becomes
    // one "--fault" pair.
    std::vector<std::string> argv{TESSALY_TEST_PYTHON, TESSALY_SERVICES_EMULATOR, "--port", "0"};
    for (const auto& fault : faults) {
      argv.push_back("--fault");
      argv.push_back(fault);
    }
    return testsupport::ChildServer(argv);
  }

  platform::StdLoop loop;
  platform::StdQueueFactory queues;
  std::shared_ptr<platform::Loop> workQueue = queues.makeSerialQueue("work");
  ReachableNetwork network;
  core::NotificationCenter center;
  // Installed for the fixture's lifetime, with the real loop and no clock.
  core::ScopedCoreServices services{core::CoreServices{nullptr, &loop, &center, &network}};
  platform::CurlHttpClient http;
  WaitingDelegate delegate;
  std::unique_ptr<OcrRecognizer> engine;
};

TEST_F(OcrThreadsTest, TheServiceAcceptsTheSigningAndReadsTheImage) {
  auto emulator = startEmulator();
  ASSERT_NE(emulator.port(), 0) << emulator.startError();
  serviceAt(emulator);
  // Several requests: each sign differs with the time, and any "+" in one must survive.
  for (uint64_t tag = 1; tag <= 3; ++tag) {
    onLoop([&] { engine->trans(tag, fixture("hello.png")); });
    const auto answer = delegate.waitForTag(tag);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->second.kind, OcrResult::Kind::lines) << answer->second.detail;
    EXPECT_EQ(joined(answer->second), "HelloOCR你好世界|4096271831415|");
  }
}

TEST_F(OcrThreadsTest, ServiceFailuresComeBackAsFailures) {
  for (const char* fault : {"ocr:status=500", "ocr:drop"}) {
    // A fresh emulator for each fault, and serviceAt replaces the previous engine.
    auto emulator = startEmulator({fault});
    ASSERT_NE(emulator.port(), 0) << emulator.startError();
    serviceAt(emulator);
    onLoop([&] { engine->trans(1, fixture("hello.png")); });
    const auto answer = delegate.waitForTag(1);
    ASSERT_TRUE(answer.has_value()) << fault;
    EXPECT_EQ(answer->second.kind, OcrResult::Kind::failed) << fault;
    // The loop thread writes answers under this mutex, so clearing them takes it too.
    std::lock_guard<std::mutex> lock(delegate.mutex);
    delegate.answers.clear();
  }
}

TEST_F(OcrThreadsTest, TheOfflineEngineReadsOnItsQueueAndAnswersOnTheLoop) {
  onLoop([&] {
    // Both images are posted in one loop task, so image 2 arrives before the queue reads image 1;
    // only tag 2 is awaited, so the test does not depend on whether image 1 is read.
    engine = std::make_unique<OfflineOcrEngine>(loop, queues.makeSerialQueue("offline"),
                                                std::make_unique<TesseractLineRecognizer>());
    engine->set_ocrDelegate(&delegate);
    engine->trans(1, fixture("second.png"));
    engine->trans(2, fixture("hello.png"));
  });
  const auto answer = delegate.waitForTag(2);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(joined(answer->second), "HelloOCR你好世界|4096271831415|");
}

}  // namespace
