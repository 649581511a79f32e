// The AI link end to end with the real program: a simulated device, the service emulator (for
// dictation and the software site), a peer in the AI application's place that decodes and checks
// every message, and a private desktop. The AI key's utterances reach the peer, texts given while
// the link is down wait (the latest only), heartbeats arrive every 3 s, the exit notice arrives
// at quit; without the application installed its installer is offered, downloaded, checked and
// shown in the file manager, and a corrupted one is refused.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace {

using testsupport::envOr;
using testsupport::readFile;

constexpr auto kLimit = std::chrono::seconds(40);
// ZentikDownloadWindow's offer: the confirm button's centre, in window coordinates.
constexpr int kConfirmX = 360 - 16 - 96 + 48;
constexpr int kConfirmY = 150 - 16 - 28 + 14;

// A port nobody listens on now (the peer takes it later).
uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kLimit) {
  return testsupport::DesktopSession::waitUntil(condition, limit);
}

class AiLinkEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready()) << "Xvfb or openbox did not start";
    ASSERT_NE(services->port(), 0) << services->startError();
    fs::create_directories(dir.path() / "bin");
    // A file manager that records what it is asked to show.
    const std::string gdbus = dir.file("bin/gdbus");
    std::ofstream(gdbus) << "#!/bin/sh\necho \"$@\" >> " << dir.file("revealed.txt") << "\n";
    fs::permissions(gdbus, fs::perms::owner_all);
  }

  void startServices(const std::vector<std::string>& extraArgs) {
    services = std::make_unique<ServiceEmulator>(extraArgs);
  }

  // The program with the simulated device; the link goes to peerPort.
  void startProgram() {
    std::ofstream(dir.file("services.json"))
        << R"({"dictation": {"scheme": "ws", "host": ")" << services->host() << R"("},)"
        << R"("software_site": {"scheme": "http", "host": ")" << services->host() << R"("},)"
        << R"("ai_link": {"scheme": "ws", "host": "127.0.0.1:)" << peerPort << "\"}}";
    fs::permissions(dir.file("services.json"), fs::perms::owner_read | fs::perms::owner_write);
    sim = std::make_unique<ChildProcess>(
        std::vector<std::string>{DEVSIM_BINARY, "--socket", dir.file("devsim.sock"), "--model",
                                 "c4"},
        std::vector<std::string>{path()});
    ASSERT_NE(sim->waitFor("listening", 0, kLimit), std::string::npos) << sim->output();
    app = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_BINARY}, programEnv());
    ASSERT_NE(app->waitFor("device model", 0, kLimit), std::string::npos) << app->output();
  }

  std::vector<std::string> programEnv() const {
    return testsupport::programEnvironment(
        desktop.display(), dir.path(),
        {path(), "XDG_DATA_HOME=" + dir.file("data"), "XDG_DATA_DIRS=" + dir.file("nodata"),
         "TESSALY_DEVSIM=" + dir.file("devsim.sock"),
         "TESSALY_SERVICES=" + dir.file("services.json")});
  }

  std::string path() const { return "PATH=" + dir.file("bin") + ":" + envOr("PATH"); }

  void startPeer() {
    peer = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_SOURCE_DIR "/tools/aipeer/tessaly-aipeer", "--port",
                                 std::to_string(peerPort), "--out", dir.file("peer.jsonl")},
        std::vector<std::string>{});
    ASSERT_NE(peer->waitFor("listening", 0, kLimit), std::string::npos) << peer->output();
  }

  // Every line the peer wrote, decoded.
  std::vector<nlohmann::json> received() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(readFile(dir.file("peer.jsonl")));
    std::string line;
    while (std::getline(lines, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  std::vector<nlohmann::json> ofType(int type) const {
    std::vector<nlohmann::json> out;
    for (const auto& record : received()) {
      if (record["ok"] && record["message"]["message_type"] == type) out.push_back(record);
    }
    return out;
  }

  // Holds the AI key while the sentence is said.
  void speakToTheAIKey(const std::string& sentence) {
    const std::size_t from = sim->output().size();
    sim->writeLine("press nav");
    ASSERT_NE(sim->waitFor("cmd 0x03", from, kLimit), std::string::npos) << sim->output();
    sim->writeLine("say " + sentence);
    sim->writeLine("until said");
    sim->writeLine("wait 400");
    sim->writeLine("release nav");
    ASSERT_NE(sim->waitFor("cmd 0x04", from, kLimit), std::string::npos) << sim->output();
  }

  // A short click of the AI key: open the AI application.
  void clickTheAIKey() {
    sim->writeLine("press nav");
    sim->writeLine("wait 100");
    sim->writeLine("release nav");
  }

  // Presses "立即下载" of the download offer where a user would.
  void confirmTheOffer() {
    unsigned long offer = 0;
    ASSERT_TRUE(waitUntil([&] { return (offer = desktop.findClient("Zentik 下载")) != 0; }))
        << app->output();
    Display* display = XOpenDisplay(desktop.display().c_str());
    ASSERT_NE(display, nullptr);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, offer, DefaultRootWindow(display), kConfirmX, kConfirmY, &x, &y,
                          &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
  }

  testsupport::DesktopSession desktop;
  testsupport::TempDir dir;
  std::unique_ptr<ServiceEmulator> services = std::make_unique<ServiceEmulator>();
  uint16_t peerPort = freePort();
  std::unique_ptr<ChildProcess> sim;
  std::unique_ptr<ChildProcess> peer;
  std::unique_ptr<ChildProcess> app;
};

TEST_F(AiLinkEndToEnd, TheAIKeysUtteranceHeartbeatsAndTheExitNoticeReachTheApplication) {
  startPeer();
  startProgram();
  ASSERT_TRUE(waitUntil([&] { return ofType(2).size() >= 3; })) << peer->output();
  speakToTheAIKey("写一封邮件给王经理");
  ASSERT_TRUE(waitUntil([&] { return !ofType(7).empty(); })) << peer->output() << app->output();
  const auto text = ofType(7);
  ASSERT_EQ(text.size(), 1u) << peer->output();
  EXPECT_EQ(text[0]["message"]["context"], "写一封邮件给王经理");

  // Timers never fire early; the upper bound only has to survive a loaded machine.
  const auto beats = ofType(2);
  for (std::size_t i = 1; i < beats.size(); ++i) {
    const double gap = beats[i]["t"].get<double>() - beats[i - 1]["t"].get<double>();
    EXPECT_GE(gap, 2.5) << i;
    EXPECT_LE(gap, 8.0) << i;
  }
  for (const auto& record : received()) EXPECT_TRUE(record["ok"]) << record.dump();

  ChildProcess quit({TESSALY_BINARY, "--quit"}, programEnv());
  ASSERT_TRUE(waitUntil([&] { return ofType(3).size() == 1; })) << peer->output() << app->output();
}

TEST_F(AiLinkEndToEnd, OfTwoTextsGivenWhileTheLinkIsDownOnlyTheSecondArrives) {
  startProgram();
  speakToTheAIKey("first");
  speakToTheAIKey("second");
  // Both were handed over (a second after each utterance) before the peer appears.
  ASSERT_TRUE(waitUntil([&] { return app->count("消息等待发送") >= 2; })) << app->output();
  startPeer();
  ASSERT_TRUE(waitUntil([&] { return !ofType(7).empty(); })) << peer->output() << app->output();
  // A few more heartbeats: nothing else may follow.
  const std::size_t beats = ofType(2).size();
  ASSERT_TRUE(waitUntil([&] { return ofType(2).size() >= beats + 2; })) << peer->output();
  const auto texts = ofType(7);
  ASSERT_EQ(texts.size(), 1u) << peer->output();
  EXPECT_EQ(texts[0]["message"]["context"], "second");
}

TEST_F(AiLinkEndToEnd, AShortClickOfTheAIKeyLaunchesTheInstalledApplication) {
  fs::create_directories(dir.path() / "data/applications");
  const std::string launched = dir.file("launched.txt");
  const std::string launcher = dir.file("bin/zentik-test");
  std::ofstream(launcher) << "#!/bin/sh\necho launched >> " << launched << "\n";
  fs::permissions(launcher, fs::perms::owner_all);
  std::ofstream(dir.file("data/applications/com.quorvel.Zentik.desktop"))
      << "[Desktop Entry]\nType=Application\nName=Zentik\nExec=" << launcher << "\n";
  startProgram();
  clickTheAIKey();
  ASSERT_TRUE(waitUntil([&] { return readFile(launched) == "launched\n"; })) << app->output();
  EXPECT_EQ(app->output().find("打开失败"), std::string::npos);
}

TEST_F(AiLinkEndToEnd, WithoutTheApplicationItsInstallerIsDownloadedCheckedAndShown) {
  startServices({"--fault", "zentik_file:throttle=4"});
  startProgram();
  clickTheAIKey();
  confirmTheOffer();
  // The progress window shows while the slow download runs.
  EXPECT_TRUE(waitUntil([&] { return desktop.findClient("Zentik 下载", 240) != 0; }));
  ASSERT_NE(app->waitFor("Zentik downloaded: ", 0, kLimit), std::string::npos) << app->output();
  const std::string saved = dir.file("Downloads/Zentik-1.2.3-x86_64.AppImage");
  ASSERT_TRUE(fs::exists(saved)) << app->output();
  EXPECT_EQ(fs::file_size(saved), 3u * 1024 * 1024 + 517);
  ASSERT_TRUE(waitUntil([&] { return !readFile(dir.file("revealed.txt")).empty(); }));
  EXPECT_NE(readFile(dir.file("revealed.txt")).find("file://" + saved), std::string::npos)
      << readFile(dir.file("revealed.txt"));
}

TEST_F(AiLinkEndToEnd, ACorruptedInstallerIsRefusedAndNothingIsKept) {
  startServices({"--fault", "zentik_file:corrupt"});
  startProgram();
  clickTheAIKey();
  confirmTheOffer();
  ASSERT_NE(app->waitFor("Zentik download refused: checksum does not match", 0, kLimit),
            std::string::npos)
      << app->output();
  ASSERT_TRUE(waitUntil([&] { return desktop.findClient("Tessaly", 320) != 0; })) << "no toast";
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(dir.path() / "Downloads", error)) << "nothing is kept";
  EXPECT_TRUE(readFile(dir.file("revealed.txt")).empty());
}

}  // namespace
