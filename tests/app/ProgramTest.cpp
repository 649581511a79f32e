// The real program binary: without a display it says so and stops; under Xvfb it shows its main
// window.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "TempDir.h"
#include "XvfbServer.h"

extern char** environ;

namespace {

std::string run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  *status = ::pclose(pipe);
  return output;
}

}  // namespace

TEST(Program, WithoutADisplayItSaysSoInOneSentence) {
  int status = 0;
  const std::string output =
      run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " TESSALY_BINARY " 2>&1", &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(output.find("tessaly: cannot open the display"), std::string::npos) << output;
  EXPECT_EQ(output.find("Aborted"), std::string::npos) << output;
}

TEST(Program, ShowsItsMainWindowUnderXvfb) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  testsupport::TempDir home;
  const std::string env = "env DISPLAY=" + x.display() +
                          " XDG_CONFIG_HOME=" + home.path().string() + " QT_QPA_PLATFORM=xcb ";
  pid_t pid = 0;
  std::string display = "DISPLAY=" + x.display();
  std::string config = "XDG_CONFIG_HOME=" + home.path().string();
  std::string platform = "QT_QPA_PLATFORM=xcb";
  std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
  char* envp[] = {display.data(), config.data(), platform.data(), path.data(), nullptr};
  std::string binary = TESSALY_BINARY;
  char* argv[] = {binary.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, envp), 0);

  // Wait (bounded) for a 704 x 448 top-level window titled Tessaly.
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const std::string tree = run(env + "xwininfo -root -tree 2>/dev/null", &status);
    shown = tree.find("\"Tessaly\": (\"tessaly\"") != std::string::npos &&
            tree.find("704x448") != std::string::npos;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(shown);
  // The settings file was written with the start-up resets.
  EXPECT_TRUE(std::filesystem::exists(home.path() / "tessaly" / "settings.json"));
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}
