// The real program's update check against the service emulator's software site over HTTPS,
// under Xvfb: the prompt offers the newer version, "立即更新" downloads and verifies it and hands
// it to xdg-open (a recording stand-in), and the program then quits; a missing package or one
// with the wrong bytes is refused with a toast, and the program stays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "net/TestCertificates.h"

namespace fs = std::filesystem;

namespace {

using testsupport::commandOutput;
using testsupport::envOr;
using testsupport::readFile;

bool waitUntil(const std::function<bool()>& condition,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// The program with its own home, services file and a recording xdg-open first in PATH.
class UpdateRun {
 public:
  UpdateRun(const std::string& offered, const std::vector<std::string>& faults,
            const std::string& scheme = "https")
      : emulator_(emulatorArgs(offered, faults)) {
    if (!emulator_.port()) return;
    fs::create_directories(home_.path() / "bin");
    const std::string opener = home_.file("bin/xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << openedLog() << "'\n";
    ::chmod(opener.c_str(), 0755);
    const std::string services = home_.file("services.json");
    std::ofstream(services) << R"({"software_site": {"scheme": ")" << scheme << R"(", "host": ")"
                            << emulator_.host() << R"(", "ca_file": ")" << certs_.caFile()
                            << "\"}}";
    ::chmod(services.c_str(), 0600);
    program_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_BINARY},
        testsupport::programEnvironment(
            x_.display(), home_.path(),
            {"XDG_CONFIG_HOME=" + home_.file("config"), "TESSALY_SERVICES=" + services,
             "PATH=" + home_.file("bin") + ":" + envOr("PATH", "/usr/bin:/bin"),
             // leaks checked as in this test
             "ASAN_OPTIONS=" + envOr("ASAN_OPTIONS"), "LSAN_OPTIONS=" + envOr("LSAN_OPTIONS")}));
  }

  bool started() const { return program_ && program_->started(); }
  std::string problem() const { return emulator_.startError(); }
  ChildProcess& program() { return *program_; }
  std::string openedLog() const { return home_.file("xdg-open.log"); }
  std::string downloaded(const std::string& version) const {
    return home_.file("Downloads/tessaly_" + version + "_" TESSALY_DEB_ARCH ".deb");
  }

  // A viewable top-level window with this exact name and size ("360x168"); 0 when there is none.
  // Read from xwininfo: the titles are UTF-8, which a search in the C locale does not match.
  unsigned long visibleWindow(const std::string& name, const std::string& size) const {
    std::istringstream tree(windowTree());
    const std::string named = "\"" + name + "\": (";
    for (std::string line; std::getline(tree, line);) {
      if (line.find(named) == std::string::npos || line.find(" " + size + "+") == std::string::npos)
        continue;
      const unsigned long id = std::stoul(line.substr(line.find("0x")), nullptr, 16);
      const std::string state =
          commandOutput("DISPLAY=" + x_.display() + " xwininfo -id " + std::to_string(id));
      if (state.find("IsViewable") != std::string::npos) return id;
    }
    return 0;
  }
  std::string windowTree() const {
    return commandOutput("DISPLAY=" + x_.display() + " xwininfo -root -tree");
  }
  void click(unsigned long window, int x, int y) const {
    commandOutput("DISPLAY=" + x_.display() + " xdotool mousemove --window " +
                  std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                  " click 1");
  }

 private:
  std::vector<std::string> emulatorArgs(const std::string& offered,
                                        const std::vector<std::string>& faults) {
    std::vector<std::string> args = {"--cert",
                                     certs_.certFile("localhost"),
                                     "--key",
                                     certs_.keyFile("localhost"),
                                     "--update-version",
                                     offered};
    for (const std::string& fault : faults) {
      args.push_back("--fault");
      args.push_back(fault);
    }
    return args;
  }

  TestCertificates certs_;
  testsupport::XvfbServer x_;
  testsupport::TempDir home_;
  ServiceEmulator emulator_;
  std::unique_ptr<ChildProcess> program_;
};

// Where the prompt's "立即更新" is: its 360 x 168 window, 24 from the right, 20 from the bottom.
constexpr int kEnterX = 360 - 24 - 48;
constexpr int kEnterY = 168 - 20 - 16;
const char* const kPrompt = "Tessaly 更新";
const char* const kPromptSize = "360x168";

// Waits for the prompt and presses "立即更新".
void acceptThePrompt(UpdateRun& run) {
  unsigned long prompt = 0;
  ASSERT_TRUE(waitUntil([&] { return (prompt = run.visibleWindow(kPrompt, kPromptSize)) != 0; }))
      << run.program().output() << run.windowTree();
  EXPECT_NE(run.program().waitFor("Quorvel:++++更新\n", 0, std::chrono::seconds(1)),
            std::string::npos);
  run.click(prompt, kEnterX, kEnterY);
}

}  // namespace

TEST(UpdateEndToEnd, DownloadsVerifiesHandsThePackageToXdgOpenAndQuits) {
  UpdateRun run("0.10.0", {});
  ASSERT_TRUE(run.started()) << run.problem();
  acceptThePrompt(run);
  ASSERT_EQ(run.program().waitExit(std::chrono::seconds(60)), 0) << run.program().output();
  EXPECT_EQ(readFile(run.openedLog()), run.downloaded("0.10.0") + "\n");
  EXPECT_EQ(fs::file_size(run.downloaded("0.10.0")), 4096u);
  EXPECT_EQ(run.visibleWindow(kPrompt, kPromptSize), 0u);
}

TEST(UpdateEndToEnd, AMissingOrWrongPackageIsRefusedWithAToast) {
  for (const char* fault : {"update_download:status=404", "update_download:garbage"}) {
    SCOPED_TRACE(fault);
    UpdateRun run("0.10.0", {fault});
    ASSERT_TRUE(run.started()) << run.problem();
    acceptThePrompt(run);
    EXPECT_NE(run.program().waitFor("update download refused", 0, std::chrono::seconds(60)),
              std::string::npos)
        << run.program().output();
    // The toast says so; nothing was opened and the program goes on.
    EXPECT_TRUE(waitUntil([&] { return run.visibleWindow("Tessaly", "320x120") != 0; }));
    EXPECT_FALSE(fs::exists(run.openedLog()));
    EXPECT_FALSE(fs::exists(run.downloaded("0.10.0")));
    EXPECT_FALSE(run.program().waitExit(std::chrono::milliseconds(500)));
  }
}

TEST(UpdateEndToEnd, NoPromptForAnOlderVersion) {
  UpdateRun run("0.0.9", {});
  ASSERT_TRUE(run.started()) << run.problem();
  EXPECT_NE(run.program().waitFor("Quorvel:++++不更新", 0, std::chrono::seconds(60)),
            std::string::npos)
      << run.program().output();
  EXPECT_EQ(run.visibleWindow(kPrompt, kPromptSize), 0u);
}

TEST(UpdateEndToEnd, APlainHttpSiteIsNotAsked) {
  UpdateRun run("0.10.0", {}, "http");
  ASSERT_TRUE(run.started()) << run.problem();
  EXPECT_NE(run.program().waitFor("the software site must be an https address", 0,
                                  std::chrono::seconds(60)),
            std::string::npos)
      << run.program().output();
  EXPECT_EQ(run.program().count("Quorvel:++++0.10.0"), 0u);
  EXPECT_EQ(run.visibleWindow(kPrompt, kPromptSize), 0u);
}
