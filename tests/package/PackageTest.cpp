// The Debian package of this build: what `make package` makes. lintian finds no error in it, and
// the program unpacked from it (dpkg -x, no installation) reports its version and shows its
// main window under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command; its output (stdout and stderr) and exit status.
std::string run(const std::string& command, int* status) {
  const testsupport::CommandResult ran = testsupport::runCommand(command + " 2>&1");
  *status = ran.status;
  return ran.output;
}

std::string quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The command a Makefile target runs for this build folder, as make itself prints it.
std::string makeCommand(const std::string& target, const std::string& marker) {
  int status = 0;
  const std::string plan = run("make -n --no-print-directory -C " TESSALY_SOURCE_DIR " " + target +
                                   " BUILD=" TESSALY_BUILD_DIR " 2>&1",
                               &status);
  std::istringstream lines(plan);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(marker) != std::string::npos) return line;
  }
  return "";
}

// Builds the package the way `make package` does, then moves it out of the build folder: that
// alone takes a while.
fs::path buildPackage(const testsupport::TempDir& dir, std::string* log) {
  const std::string command = makeCommand("package", "cpack");
  if (command.empty()) {
    *log = "make package runs no cpack";
    return {};
  }
  int status = 0;
  *log = command + "\n" + run("cd " TESSALY_SOURCE_DIR " && " + command, &status);
  for (const auto& entry : fs::directory_iterator(TESSALY_BUILD_DIR)) {
    if (entry.path().extension() != ".deb") continue;
    const fs::path moved = dir.path() / entry.path().filename();
    fs::rename(entry.path(), moved);
    return moved;
  }
  return {};
}

void expectLintianFindsNoError(const fs::path& deb) {
  int status = 0;
  const std::string report = run(
      "lintian --fail-on error --suppress-tags uses-dpkg-database-directly " + quote(deb), &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
  EXPECT_NE(report.rfind("E: ", 0), 0u) << report;
}

void expectTheFilesOfADesktopApplication(const fs::path& usr) {
  for (const char* file : {"bin/tessaly", "lib/udev/rules.d/70-tessaly.rules",
                           "share/applications/com.quorvel.Tessaly.desktop",
                           "share/icons/hicolor/scalable/apps/com.quorvel.Tessaly.svg",
                           "share/metainfo/com.quorvel.Tessaly.metainfo.xml",
                           "share/doc/tessaly/copyright", "share/man/man1/tessaly.1.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
  }
  int status = 0;
  const std::string entry = run(
      "grep -E '^(Exec|Icon)=' " + quote(usr / "share/applications/com.quorvel.Tessaly.desktop"),
      &status);
  EXPECT_NE(entry.find("Exec=tessaly"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=com.quorvel.Tessaly\n"), std::string::npos) << entry;
  const std::string version = run(quote(usr / "bin/tessaly") + " --version", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(version, "tessaly " TESSALY_VERSION "\n");
}

// Started from the unpacked tree, as a user with no installation would.
void expectTheProgramShowsItsWindow(const fs::path& program) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running());
  testsupport::TempDir home;
  ChildProcess app({program.string()}, testsupport::programEnvironment(
                                           x.display(), home.path(),
                                           {"XDG_CONFIG_HOME=" + home.file("config"),
                                            // leaks checked as in this test
                                            "ASAN_OPTIONS=" + testsupport::envOr("ASAN_OPTIONS"),
                                            "LSAN_OPTIONS=" + testsupport::envOr("LSAN_OPTIONS")}));
  ASSERT_TRUE(app.started());
  bool shown = false;
  std::string tree;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    tree = run("DISPLAY=" + x.display() + " xwininfo -root -tree", &status);
    shown = tree.find("\"Tessaly\": (\"tessaly\"") != std::string::npos;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(shown) << tree << app.output();
}

}  // namespace

TEST(Package, PassesLintianAndTheUnpackedProgramRuns) {
  testsupport::TempDir out;
  std::string log;
  const fs::path deb = buildPackage(out, &log);
  ASSERT_FALSE(deb.empty()) << log;
  EXPECT_EQ(deb.filename().string().rfind("tessaly_" TESSALY_VERSION "_", 0), 0u) << deb;
  expectLintianFindsNoError(deb);

  testsupport::TempDir root;
  int status = 0;
  const std::string unpack = run("dpkg -x " + quote(deb) + " " + quote(root.path()), &status);
  ASSERT_EQ(status, 0) << unpack;
  expectTheFilesOfADesktopApplication(root.path() / "usr");
  expectTheProgramShowsItsWindow(root.path() / "usr/bin/tessaly");
}

// `make install` into a staging root: the program under the prefix, the udev rule where udev reads
// it whatever the prefix, and the desktop entry, icon and metadata beside the program.
TEST(Package, MakeInstallPutsTheDesktopApplicationInPlace) {
  const std::string command = makeCommand("install", "cmake --install");
  ASSERT_FALSE(command.empty());
  testsupport::TempDir root;
  int status = 0;
  const std::string log =
      run("cd " TESSALY_SOURCE_DIR " && DESTDIR=" + quote(root.path()) + " " + command, &status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_TRUE(fs::is_regular_file(root.path() / "usr/lib/udev/rules.d/70-tessaly.rules")) << log;
  const fs::path prefix = root.path() / fs::path(TESSALY_INSTALL_PREFIX).relative_path();
  for (const char* file : {"bin/tessaly", "share/applications/com.quorvel.Tessaly.desktop",
                           "share/icons/hicolor/scalable/apps/com.quorvel.Tessaly.svg",
                           "share/metainfo/com.quorvel.Tessaly.metainfo.xml"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file << "\n" << log;
  }
  const std::string version = run(quote(prefix / "bin/tessaly") + " --version", &status);
  EXPECT_EQ(version, "tessaly " TESSALY_VERSION "\n");
}
