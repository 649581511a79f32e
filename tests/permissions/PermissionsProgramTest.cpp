// The real program under Xvfb opens the permissions window at start exactly when one of the
// three is missing on this machine; under Xvfb typing and screen pictures work, so the device
// rule decides.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "permissions/linux/LinuxPermissionProbe.h"

namespace {

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return output;
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  ::pclose(pipe);
  return output;
}

std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

TEST(PermissionsProgram, TheStartUpCheckOpensTheWindowWhenSomethingIsMissing) {
  std::string note;
  const bool deviceMissing = LinuxPermissionProbe().deviceAccess(&note) != 0;
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir home;
  ChildProcess program(
      {TESSALY_BINARY},
      {"DISPLAY=" + x.display(), "HOME=" + home.path().string(),
       "XDG_CONFIG_HOME=" + home.file("config"), "XDG_RUNTIME_DIR=" + home.path().string(),
       "QT_QPA_PLATFORM=xcb", "PATH=" + envOr("PATH", "/usr/bin:/bin"),
       "ASAN_OPTIONS=" + envOr("ASAN_OPTIONS", ""), "LSAN_OPTIONS=" + envOr("LSAN_OPTIONS", "")});
  ASSERT_TRUE(program.started());
  // The whole xwininfo line of the first top-level window with this name.
  auto windowLine = [&](const std::string& name) {
    const std::string tree = run("DISPLAY=" + x.display() + " xwininfo -root -tree");
    const std::size_t at = tree.find("\"" + name + "\": (");
    if (at == std::string::npos) return std::string();
    const std::size_t begin = tree.rfind('\n', at) + 1;
    return tree.substr(begin, tree.find('\n', at) - begin);
  };
  auto viewable = [&](const std::string& line) {
    const std::size_t id = line.find("0x");
    if (id == std::string::npos) return false;
    return run("DISPLAY=" + x.display() + " xwininfo -id " +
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
