// Voice typing offline with the real program: no services file, so the program dictates with
// PocketSphinx in process. A simulated device speaks PocketSphinx's own "go forward ten meters"
// recording through its encoded audio path; the target window must receive that text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "WavFile.h"
#include "XvfbServer.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;

constexpr auto kLimit = std::chrono::seconds(60);

TEST(OfflineEndToEnd, TheTargetReceivesWhatPocketSphinxHeard) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  testsupport::TempDir dir;
  const std::string path = "PATH=" + testsupport::envOr("PATH");

  // The recording as the device's microphone would take it.
  const std::string raw = readFile(TESSALY_POCKETSPHINX_TESTDATA "/goforward.raw");
  ASSERT_GT(raw.size(), 16000u);
  audiotools::WavFile wav;
  wav.sampleRate = 16000;
  wav.channels = 1;
  wav.samples.resize(raw.size() / 2);
  std::memcpy(wav.samples.data(), raw.data(), wav.samples.size() * 2);
  ASSERT_TRUE(wav.write(dir.file("goforward.wav")));

  // English, and no services file anywhere the program looks.
  fs::create_directories(dir.path() / "tessaly");
  std::ofstream(dir.file("tessaly/settings.json")) << R"({"asrLan": "1"})";

  const std::string socket = dir.file("devsim.sock");
  ChildProcess sim({DEVSIM_BINARY, "--socket", socket, "--model", "a5"}, {path});
  ASSERT_NE(sim.waitFor("listening", 0, kLimit), std::string::npos) << sim.output();
  ChildProcess app({TESSALY_BINARY}, testsupport::programEnvironment(x.display(), dir.path(),
                                                                     {"TESSALY_DEVSIM=" + socket}));
  ASSERT_NE(app.waitFor("device model", 0, kLimit), std::string::npos) << app.output();
  EXPECT_NE(app.output().find("离线"), std::string::npos) << app.output();

  const std::string typed = dir.file("typed.txt");
  ChildProcess target({XTARGET_BINARY, "--out", typed}, {"DISPLAY=" + x.display()});
  ASSERT_NE(target.waitFor("READY", 0, kLimit), std::string::npos) << target.output();

  sim.writeLine("press left");
  ASSERT_NE(sim.waitFor("cmd 0x03", 0, kLimit), std::string::npos) << sim.output() << app.output();
  sim.writeLine("speak " + dir.file("goforward.wav"));
  // Released once the whole recording was sent, not after a fixed hold a loaded machine outruns.
  sim.writeLine("until said");
  sim.writeLine("wait 400");
  sim.writeLine("release left");
  ASSERT_NE(sim.waitFor("cmd 0x04", 0, kLimit), std::string::npos) << sim.output();

  // The device's codec is lossy (its audio differs from the recording), so the words may differ
  // from the transcript; what must hold is that words of the recording reach the window, as
  // plain text, once.
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (readFile(typed).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // nothing more may follow
  const std::string text = readFile(typed);
  EXPECT_TRUE(std::regex_match(text, std::regex("[a-z']+( [a-z']+)*"))) << text << app.output();
  EXPECT_TRUE(std::regex_search(text, std::regex("\\b(go|forward|ten|meters)\\b")))
      << text << app.output();
}

}  // namespace
