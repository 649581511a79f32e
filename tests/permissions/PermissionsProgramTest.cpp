// The real program under Xvfb opens the permissions window at start exactly when one of the
// three is missing on this machine; under Xvfb typing and screen pictures work, so the device
// rule decides.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "permissions/linux/LinuxPermissionProbe.h"

namespace {

using testsupport::commandOutput;
using testsupport::envOr;

TEST(PermissionsProgram, TheStartUpCheckOpensTheWindowWhenSomethingIsMissing) {
  std::string note;
  const bool deviceMissing = LinuxPermissionProbe().deviceAccess(&note) != 0;
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir home;
  ChildProcess program({TESSALY_BINARY},
                       testsupport::programEnvironment(x.display(), home.path(),
                                                       {"XDG_CONFIG_HOME=" + home.file("config"),
                                                        // leaks checked as in this test
                                                        "ASAN_OPTIONS=" + envOr("ASAN_OPTIONS"),
                                                        "LSAN_OPTIONS=" + envOr("LSAN_OPTIONS")}));
  ASSERT_TRUE(program.started());
  // The whole xwininfo line of the first top-level window with this name.
  auto windowLine = [&](const std::string& name) {
    const std::string tree = commandOutput("DISPLAY=" + x.display() + " xwininfo -root -tree");
    const std::size_t at = tree.find("\"" + name + "\": (");
    if (at == std::string::npos) return std::string();
    const std::size_t begin = tree.rfind('\n', at) + 1;
    return tree.substr(begin, tree.find('\n', at) - begin);
  };
  auto viewable = [&](const std::string& line) {
    const std::size_t id = line.find("0x");
    if (id == std::string::npos) return false;
    return commandOutput("DISPLAY=" + x.display() + " xwininfo -id " +
                         line.substr(id, line.find(' ', id) - id))
               .find("IsViewable") != std::string::npos;
  };
  // The main window shows after the start-up check has run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (windowLine("Tessaly").find("704x448") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(windowLine("Tessaly").find("704x448"), std::string::npos) << program.output();
  const std::string permissions = windowLine("权限管理");
  EXPECT_EQ(viewable(permissions) && permissions.find("715x420") != std::string::npos,
            deviceMissing)
      << permissions << " / " << note;
}

}  // namespace
