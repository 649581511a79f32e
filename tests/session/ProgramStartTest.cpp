// The real program started again and again against a bare X server that resets when its last
// client leaves (Xvfb without -noreset): it must come up every time. A display check that closes
// its connection before Qt opens one lets such a server reset in between, and Qt aborts. A busy
// server makes that likely (it reads the close only with Qt's connection); a preloaded shim plays
// the busy server (BusyServerShim.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

using testsupport::envOr;

constexpr int kStarts = 5;
constexpr auto kLimit = std::chrono::seconds(40);

}  // namespace

TEST(ProgramStart, ComesUpEveryTimeOnAServerThatResetsWhenItsLastClientLeaves) {
  testsupport::XvfbServer x(/*resetWhenLastClientLeaves=*/true);
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  testsupport::TempDir dir;
  // The simulator's socket is never there: the program only says where it looks, once its
  // application object (and so Qt's connection to the display) exists.
  const std::string socket = dir.file("no-devsim.sock");
  const std::string upLine = "device simulator at " + socket;
  for (int start = 0; start < kStarts; ++start) {
    ChildProcess app(
        {TESSALY_BINARY},
        testsupport::programEnvironment(x.display(), dir.path(),
                                        {"TESSALY_DEVSIM=" + socket, "LD_PRELOAD=" BUSY_SERVER_SHIM,
                                         "TESSALY_TEST_XSERVER_PID=" + std::to_string(x.pid()),
                                         // the shim is loaded before the sanitizer's runtime
                                         "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"}));
    ASSERT_TRUE(app.started());
    // Up, or gone: a program that aborted never says the line.
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline &&
           app.count("could not connect to display") == 0 && app.count("cannot open") == 0) {
      up = app.waitFor(upLine, 0, std::chrono::milliseconds(200)) != std::string::npos;
    }
    app.terminate();
    ::kill(x.pid(), SIGCONT);  // whatever the program did to it
    ASSERT_TRUE(up) << "start " << start << " failed:\n" << app.output();
  }
}
