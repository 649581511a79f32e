// Voice typing end to end with the real program: a simulated device on its socket, the local
// dictation service, a private X server and a target window that records what it receives. The
// simulated user holds the left key and speaks a tone-coded sentence; the target must receive
// exactly the recognised text, and of a text with controls in it only the printable characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "ToneCode.h"
#include "WavFile.h"
#include "XvfbServer.h"

namespace fs = std::filesystem;

namespace {

using testsupport::envOr;
using testsupport::readFile;

constexpr auto kLimit = std::chrono::seconds(40);

struct Case {
  const char* name;
  const char* settings;  // the settings file, JSON
  const char* spoken;
  const char* typed;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class VoiceTypingEndToEnd : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(VoiceTypingEndToEnd, TheTargetReceivesExactlyTheRecognisedText) {
  const Case& c = GetParam();
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  testsupport::TempDir dir;
  const std::string path = "PATH=" + envOr("PATH");

  // The local dictation service.
  const std::string portFile = dir.file("port");
  ChildProcess services({TESSALY_SOURCE_DIR "/tools/services/tessaly-services", "--port", "0",
                         "--ready-file", portFile},
                        {path});
  ASSERT_NE(services.waitFor("listening on", 0, kLimit), std::string::npos) << services.output();
  std::string port = readFile(portFile);
  port.erase(port.find_last_not_of("\n") + 1);
  ASSERT_FALSE(port.empty()) << services.output();
  std::ofstream(dir.file("services.json"))
      << R"({"dictation": {"scheme": "ws", "host": "127.0.0.1:)" << port << "\"}}";

  // Settings of this case, as the typing page would have stored them.
  fs::create_directories(dir.path() / "tessaly");
  std::ofstream(dir.file("tessaly/settings.json")) << c.settings;

  // The device, then the program.
  const std::string socket = dir.file("devsim.sock");
  ChildProcess sim({DEVSIM_BINARY, "--socket", socket, "--model", "a5"}, {path});
  ASSERT_NE(sim.waitFor("listening", 0, kLimit), std::string::npos) << sim.output();
  ChildProcess app({TESSALY_BINARY}, testsupport::programEnvironment(
                                         x.display(), dir.path(),
                                         {"TESSALY_DEVSIM=" + socket,
                                          "TESSALY_SERVICES=" + dir.file("services.json")}));
  ASSERT_NE(app.waitFor("device model", 0, kLimit), std::string::npos) << app.output();

  // The target takes the focus after the program's main window has shown.
  const std::string typed = dir.file("typed.txt");
  ChildProcess target({XTARGET_BINARY, "--out", typed}, {"DISPLAY=" + x.display()});
  ASSERT_NE(target.waitFor("READY", 0, kLimit), std::string::npos) << target.output();

  // Hold the left key, speak, let go once the sentence is said.
  sim.writeLine("press left");
  ASSERT_NE(sim.waitFor("cmd 0x03", 0, kLimit), std::string::npos) << sim.output() << app.output();
  const std::string spoken = c.spoken;
  if (spoken.find_first_of("\n\r") == std::string::npos) {
    sim.writeLine("say " + spoken);
  } else {  // a line of the script cannot hold a line break: the speech goes in a file
    audiotools::WavFile wav;
    wav.sampleRate = ToneCode::kRate;
    wav.channels = 1;
    wav.samples = ToneCode::encode(spoken);
    ASSERT_TRUE(wav.write(dir.file("spoken.wav")));
    sim.writeLine("speak " + dir.file("spoken.wav"));
  }
  // Let go once the simulator has sent the whole sentence (on a loaded machine its audio runs
  // late, and a fixed hold cut the last word off), then after a little silence.
  sim.writeLine("until said");
  sim.writeLine("wait 400");
  sim.writeLine("release left");
  ASSERT_NE(sim.waitFor("cmd 0x04", 0, kLimit), std::string::npos) << sim.output();

  const std::string expected = c.typed;
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (readFile(typed).size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // nothing more may follow
  EXPECT_EQ(readFile(typed), expected) << app.output();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VoiceTypingEndToEnd,
    testing::Values(Case{"DynamicCorrection", "{}", "今天天气很好，谢谢。", "今天天气很好，谢谢。"},
                    Case{"WholeSentence", R"({"typing_mode": "1"})", "hello world. ok",
                         "hello world. ok"},
                    Case{"PunctuationRemoved", R"({"remove_pun": "1", "typing_mode": "1"})",
                         "你好，世界。", "你好世界"},
                    Case{"ReturnAfterRelease", R"({"simulate_return": "1"})", "hello", "hello\n"},
                    // What a server sends is typed as text only: no Return, Tab or escape from it,
                    // no bidi override; the one Return is the program's own after release.
                    Case{"ControlsAreNotTyped", R"({"simulate_return": "1", "typing_mode": "1"})",
                         "echo\tok\n\x1b[2Jrm\b\u202Eab\u200Bc\r\n", "echook[2Jrmabc\n"}),
    [](const auto& param) { return std::string(param.param.name); });
