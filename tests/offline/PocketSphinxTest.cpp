// The offline engine with CMU PocketSphinx and Debian's English model: PocketSphinx's own test
// recording through the real dictation client, and damaged model folders that must not take the
// program down.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "SpeechFakes.h"
#include "TempDir.h"
#include "core/CoreServices.h"
#include "core/MD5Util.h"
#include "core/QvConfig.h"
#include "platform/std/StdLoop.h"
#include "speech/QvAsrTool.h"
#include "speech/offline/ModelCheckProcess.h"
#include "speech/offline/ModelChecksums.h"
#include "speech/offline/OfflineAsrSocket.h"
#include "speech/offline/OfflineDictationEngine.h"
#include "speech/offline/PocketSphinxRecognizer.h"

using Kind = RecordingAsrDelegate::Kind;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkBytes = 1280;  // 40 ms

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class PocketSphinxDictationTest : public testing::Test {
 protected:
  void SetUp() override {
    mainLoop.start();
    engine.start();
  }
  void TearDown() override {
    // The client and its sockets go on the main loop's thread, where their callbacks run.
    std::promise<void> done;
    mainLoop.post([&] {
      tool.reset();
      done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    mainLoop.stop();
  }

  platform::StdLoop mainLoop;
  platform::StdQueueFactory queues;
  OfflineDictationEngine engine{
      queues, mainLoop,
      std::make_unique<PocketSphinxLoader>(OfflineModel::inFolder(OfflineModel::kDebianFolder),
                                           TESSALY_MODEL_CHECK)};
  core::NotificationCenter center;
  FakeNetwork network;
  core::ScopedCoreServices scope{
      core::CoreServices{&platform::SystemClock::instance(), &mainLoop, &center, &network}};
  testsupport::TempDir dir;
  QvConfig config{dir.file("settings.json")};
  OfflineAsrSocketFactory sockets{engine, mainLoop};
  RecordingAsrDelegate delegate;
  std::unique_ptr<QvAsrTool> tool = std::make_unique<QvAsrTool>(
      QvAsrTool::Services{config, queues, sockets, ServiceEndpoint{"ws", "unused.test"}, mainLoop});
};

TEST_F(PocketSphinxDictationTest, GoForwardTenMetersThroughTheClient) {
  const auto audio = readFile(TESSALY_POCKETSPHINX_TESTDATA "/goforward.raw");
  ASSERT_GT(audio.size(), 16000u);
  config.setConfig("asrLan", "1");  // English
  tool->setAsrDelegate(&delegate);
  // Straight away: the model may still be loading, and the utterance waits for it.
  tool->connect(0, 0);
  for (std::size_t at = 0; at < audio.size(); at += kChunkBytes) {
    const std::size_t n = std::min(kChunkBytes, audio.size() - at);
    ASSERT_TRUE(waitUntil([&] { return tool->queuedChunks() < 3; }));
    tool->writeData(MD5Util::base64(audio.data() + at, n));
  }
  ASSERT_TRUE(waitUntil([&] { return tool->queuedChunks() == 0; }));
  tool->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::isLast, std::chrono::seconds(120)));

  const std::vector<std::pair<std::string, bool>> typed = {{"go forward ten meters", true}};
  EXPECT_EQ(delegate.results(), typed);
  // The correction window saw the guess grow before the end.
  const auto shown = delegate.texts(Kind::reviser);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "go forward ten meters");
  EXPECT_EQ(engine.state(), OfflineDictationEngine::State::ready);
}

// A copy of Debian's model, links to its files but for the one a case damages (named below the
// model folder).
class DamagedModel {
 public:
  DamagedModel(const std::string& name, const std::function<void(const fs::path&)>& damage) {
    const fs::path source = OfflineModel::kDebianFolder;
    fs::create_directories(dir_.path() / "en-us");
    for (const auto& entry : fs::directory_iterator(source / "en-us")) {
      fs::create_symlink(entry.path(), dir_.path() / "en-us" / entry.path().filename());
    }
    for (const char* file : {"en-us.lm.bin", "cmudict-en-us.dict"}) {
      fs::create_symlink(source / file, dir_.path() / file);
    }
    const fs::path target = dir_.path() / name;
    fs::remove(target);
    if (fs::exists(source / name)) fs::copy_file(source / name, target);
    damage(target);
  }
  OfflineModel model() const { return OfflineModel::inFolder(dir_.path().string()); }

 private:
  testsupport::TempDir dir_;
};

void truncateToHalf(const fs::path& file) {
  fs::resize_file(file, fs::file_size(file) / 2);
}

void flipOneByte(const fs::path& file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(fs::file_size(file) / 3));
  const char c = static_cast<char>(f.peek() ^ 0x20);
  f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 3));
  f.put(c);
}

struct DamageCase {
  const char* name;
  const char* file;
  std::function<void(const fs::path&)> damage;
  const char* reasonMentions;
};

void expectRefused(const DamageCase& c, bool packageDigests) {
  SCOPED_TRACE(c.name);
  DamagedModel damaged(c.file, c.damage);
  PocketSphinxLoader loader(damaged.model(), TESSALY_MODEL_CHECK,
                            packageDigests ? ModelChecksums::kDebianList : "",
                            ModelChecksums::kDebianPrefix);
  auto loaded = loader.load();
  EXPECT_FALSE(loaded.recognizer);
  EXPECT_NE(loaded.problem.find(c.reasonMentions), std::string::npos) << loaded.problem;
  EXPECT_EQ(loaded.problem.find('\n'), std::string::npos) << loaded.problem;
}

TEST(PocketSphinxModelTest, ADamagedPackageModelIsFoundByItsDigests) {
  // PocketSphinx reads some of these without noticing and may crash on them later, or not, as
  // the memory beyond the file happens to lie: only the digests find them every time.
  const DamageCase cases[] = {
      {"cut definition", "en-us/mdef", truncateToHalf, "en-us/mdef is not the file"},
      {"cut mixture weights", "en-us/sendump", truncateToHalf, "en-us/sendump is not the file"},
      {"one byte of the means", "en-us/means", flipOneByte, "en-us/means is not the file"},
      {"cut language model", "en-us.lm.bin", truncateToHalf, "en-us.lm.bin is not the file"},
      {"missing noise words", "en-us/noisedict", [](const fs::path& f) { fs::remove(f); },
       "noisedict is missing"},
  };
  for (const auto& c : cases) expectRefused(c, true);
}

TEST(PocketSphinxModelTest, ADamagedModelIsReportedAndTheProgramLivesOn) {
  // Without the package's digests: the plain file check, then the check in a child process.
  const DamageCase cases[] = {
      {"missing definition", "en-us/mdef", [](const fs::path& f) { fs::remove(f); },
       "mdef is missing"},
      {"empty means", "en-us/means", [](const fs::path& f) { fs::resize_file(f, 0); },
       "means is empty"},
      {"a folder for a file", "en-us/variances",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directory(f);
       },
       "variances is not a file"},
      // PocketSphinx ends its process on this one.
      {"cut transition matrices", "en-us/transition_matrices", truncateToHalf, "transition matri"},
  };
  for (const auto& c : cases) expectRefused(c, false);
}

TEST(PocketSphinxModelTest, TheIntactModelPassesTheChecks) {
  DamagedModel intact("en-us/README", [](const fs::path&) {});
  EXPECT_EQ(ModelCheckProcess::run(TESSALY_MODEL_CHECK, intact.model()), std::nullopt);
  PocketSphinxLoader loader(intact.model(), TESSALY_MODEL_CHECK, ModelChecksums::kDebianList,
                            ModelChecksums::kDebianPrefix);
  auto loaded = loader.load();
  EXPECT_TRUE(loaded.recognizer) << loaded.problem;
  // A checker that cannot be started is a reason too, not a hang.
  auto missing = ModelCheckProcess::run("/nonexistent/tessaly-model-check", intact.model());
  ASSERT_TRUE(missing);
}

// Installed, the checker is found beside the program's prefix; a program outside the build tree
// never runs the checker from where it was built (the package once ran unchecked, and a build
// folder on another machine may belong to anyone).
TEST(ModelCheckLookup, InstalledLayoutsAndTheBuildTree) {
  testsupport::TempDir root;
  const fs::path prefix = root.path() / "usr";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "libexec/tessaly");
  const fs::path checker = prefix / "libexec/tessaly/tessaly-model-check";
  std::ofstream(checker) << "#!/bin/sh\n";
  fs::permissions(checker, fs::perms::owner_all);
  EXPECT_EQ(ModelCheckProcess::findChecker(prefix / "bin/tessaly"), checker.string());

  fs::remove(checker);
  const std::string outside = ModelCheckProcess::findChecker(prefix / "bin/tessaly");
  EXPECT_NE(outside, TESSALY_MODEL_CHECK) << "an installed copy ran the build tree's checker";

  // A program of this build tree uses the checker built with it.
  const fs::path buildTree =
      fs::path(TESSALY_MODEL_CHECK).parent_path().parent_path().parent_path().parent_path();
  const fs::path inTree = buildTree / "tests/some-program";
  EXPECT_EQ(ModelCheckProcess::findChecker(inTree), TESSALY_MODEL_CHECK);
}

}  // namespace
