// Voice control end to end with the real program: a simulated A5 device whose voice key is set to
// voice control, the local service emulator (dictation, semantic service, look-ups), a private X
// server, a recording xdg-open on PATH and test desktop entries in a private XDG_DATA_HOME. The
// simulated user holds the key and says a tone-coded command; what the program opened (a URL
// given to xdg-open, or an application started from its entry) is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace fs = std::filesystem;

namespace {

using testsupport::envOr;
using testsupport::readFile;

constexpr auto kLimit = std::chrono::seconds(40);

void writeExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class VoiceControlEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    const std::string path = "PATH=" + envOr("PATH");
    const std::string portFile = dir.file("port");
    services = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_SOURCE_DIR "/tools/services/tessaly-services", "--port",
                                 "0", "--ready-file", portFile},
        std::vector<std::string>{path});
    ASSERT_NE(services->waitFor("listening on", 0, kLimit), std::string::npos)
        << services->output();
    std::string port = readFile(portFile);
    port.erase(port.find_last_not_of("\n") + 1);
    const std::string host = "\"host\": \"127.0.0.1:" + port + "\"";
    std::ofstream(dir.file("services.json"))
        << "{\"dictation\": {\"scheme\": \"ws\", " << host << "},"
        << "\"semantic\": {\"scheme\": \"http\", " << host << "},"
        << "\"website_lookup\": {\"scheme\": \"http\", " << host << "},"
        << "\"ip_echo\": {\"scheme\": \"http\", " << host << "},"
        << "\"ip_location\": {\"scheme\": \"http\", " << host << "}}";
    fs::create_directories(dir.path() / "tessaly");
    std::ofstream(dir.file("tessaly/settings.json")) << R"({"type": "2"})";

    // What the desktop would open: URLs are recorded, applications leave a marker.
    writeExecutable(dir.path() / "bin/xdg-open",
                    "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir.file("opened.txt") + "'\n");
    installEntry("org.gnome.Calculator", "Name=Calculator\nName[zh_CN]=计算器\n");
    installEntry("org.test.Ledger", "Name=Ledger\nKeywords[zh_CN]=记账本;账目;\n");
    fs::create_directories(dir.path() / "system");

    const std::string socket = dir.file("devsim.sock");
    sim = std::make_unique<ChildProcess>(
        std::vector<std::string>{DEVSIM_BINARY, "--socket", socket, "--model", "a5"},
        std::vector<std::string>{path});
    ASSERT_NE(sim->waitFor("listening", 0, kLimit), std::string::npos) << sim->output();
    app = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_BINARY},
        testsupport::programEnvironment(
            x.display(), dir.path(),
            {"PATH=" + dir.file("bin") + ":" + envOr("PATH"), "XDG_DATA_HOME=" + dir.file("data"),
             "XDG_DATA_DIRS=" + dir.file("system"), "TESSALY_DEVSIM=" + socket,
             "TESSALY_SERVICES=" + dir.file("services.json")}));
    ASSERT_NE(app->waitFor("device model", 0, kLimit), std::string::npos) << app->output();
  }

  void installEntry(const std::string& id, const std::string& names) {
    const fs::path program = dir.path() / ("bin-apps/" + id);
    writeExecutable(program, "#!/bin/sh\ntouch '" + marker(id).string() + "'\n");
    std::ofstream entry((fs::create_directories(dir.path() / "data/applications"),
                         dir.path() / ("data/applications/" + id + ".desktop")));
    entry << "[Desktop Entry]\nType=Application\n" << names << "Exec=" << program.string() << "\n";
  }
  fs::path marker(const std::string& id) const { return dir.path() / (id + ".started"); }
  std::string opened() const { return readFile(dir.path() / "opened.txt"); }

  // Holds the voice key, says the command, lets go; the function stops by itself after it.
  void say(const std::string& command) {
    sim->writeLine("press left");
    ASSERT_NE(sim->waitFor("cmd 0x03", 0, kLimit), std::string::npos)
        << sim->output() << app->output();
    sim->writeLine("say " + command);
    // Held until the device has recorded all of it, however late a loaded machine lets it run.
    sim->writeLine("until said");
    sim->writeLine("release left");
    ASSERT_NE(sim->waitFor("cmd 0x04", 0, kLimit), std::string::npos) << sim->output();
  }

  testsupport::XvfbServer x;
  testsupport::TempDir dir;
  std::unique_ptr<ChildProcess> services;
  std::unique_ptr<ChildProcess> sim;
  std::unique_ptr<ChildProcess> app;
};

TEST_F(VoiceControlEndToEnd, ShoppingOpensTheShopSearchWithTheKeywordEncoded) {
  say("我想在京东上买手机");
  ASSERT_TRUE(waitUntil([&] { return !opened().empty(); })) << app->output();
  EXPECT_EQ(opened(), "http://search.jd.com/Search?enc=utf-8&keyword=%E6%89%8B%E6%9C%BA\n");
}

TEST_F(VoiceControlEndToEnd, OpensTheCalculatorEntry) {
  say("打开计算器");
  EXPECT_TRUE(waitUntil([&] { return fs::exists(marker("org.gnome.Calculator")); }))
      << app->output();
  EXPECT_EQ(opened(), "");
}

TEST_F(VoiceControlEndToEnd, OpensAnEntryByOneOfItsKeywords) {
  say("打开记账本");
  EXPECT_TRUE(waitUntil([&] { return fs::exists(marker("org.test.Ledger")); })) << app->output();
  EXPECT_EQ(opened(), "") << "an installed application is not searched on the web";
}

TEST_F(VoiceControlEndToEnd, WhatIsNotUnderstoodIsSearchedOnTheWeb) {
  say("红烧肉怎么做");
  ASSERT_TRUE(waitUntil([&] { return !opened().empty(); })) << app->output();
  EXPECT_EQ(opened(),
            "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd="
            "%E7%BA%A2%E7%83%A7%E8%82%89%E6%80%8E%E4%B9%88%E5%81%9A\n");
}

TEST_F(VoiceControlEndToEnd, AFileAddressFromTheWebsiteLookUpIsRefused) {
  say("打开本地文件网站");
  EXPECT_NE(app->waitFor("拒绝打开的网址 file:///etc/passwd", 0, kLimit), std::string::npos)
      << app->output();
  // The refusal is the end of it: nothing reaches xdg-open, now or a little later.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(opened(), "");
}

}  // namespace
