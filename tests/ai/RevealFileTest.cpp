// The desktop workspace shows a downloaded file through the file manager's D-Bus interface
// (gdbus), and opens its folder when no file manager answers. Both programs are stand-ins on
// PATH that record their arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "platform/linux/XdgWorkspace.h"

namespace {

using testsupport::readFile;

// Waits (generously) for a recorder's line.
std::string waitForFile(const std::string& path) {
  // Polls every 20 ms until the log holds a line feed, which the script writes once at the end of
  // each call, or 20 s pass; the final read is returned either way, so a failed wait shows the log
  // as it stands.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (readFile(path).find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return readFile(path);
}

class RevealFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // std::getenv returns null when PATH is unset, and building a std::string from null is
    // undefined, hence the empty fallback.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The temporary folder goes first, so a script recorded there is found before any program of
    // the same name further along PATH.
    setenv("PATH", (dir.path().string() + ":" + oldPath_).c_str(), 1);
  }
  // Puts PATH back so tests that run later see the environment unchanged.
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  void recorder(const std::string& name, int status) {
    const std::string path = dir.file(name);
    // The script appends each argument followed by '|' to name.log, then a line feed, then exits
    // with the given status; a call with the single argument /data/dl logs "/data/dl|\n", and an
    // empty last argument shows up as a doubled "||".
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> "
                        << dir.file(name + ".log") << "\necho >> " << dir.file(name + ".log")
                        << "\nexit " << status << "\n";
    // Without the execute bit the shell would not run the script through a PATH lookup.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  testsupport::TempDir dir;
  platform::XdgWorkspace workspace;

 private:
  std::string oldPath_;
};

TEST_F(RevealFileTest, AsksTheFileManagerWithAnEscapedFileUri) {
  recorder("gdbus", 0);
  recorder("xdg-open", 0);
  // The path mixes non-ASCII folder text, a space, an apostrophe and square brackets, so every
  // kind of escaping is exercised at once.
  ASSERT_TRUE(workspace.revealFile("/home/u/下载/Zen tik's [1].AppImage"));
  // Each UTF-8 byte of the folder name, the space, the apostrophe and the brackets become %XX
  // escapes while slashes stay; the extra '|' at the end is one empty argument after the item
  // list.
  EXPECT_EQ(waitForFile(dir.file("gdbus.log")),
            "call|--session|--dest|org.freedesktop.FileManager1|--object-path|"
            "/org/freedesktop/FileManager1|--method|org.freedesktop.FileManager1.ShowItems|"
            "['file:///home/u/%E4%B8%8B%E8%BD%BD/Zen%20tik%27s%20%5B1%5D.AppImage']||\n");
  // Leaves a later xdg-open time to write its log line, so the next check can catch one that
  // should not have started.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // nothing else may start
  EXPECT_EQ(readFile(dir.file("xdg-open.log")), "");
}

TEST_F(RevealFileTest, OpensTheFolderWhenNoFileManagerAnswers) {
  // An exit status of 1 makes the D-Bus call fail, as when no file manager owns the name.
  recorder("gdbus", 1);
  recorder("xdg-open", 0);
  ASSERT_TRUE(workspace.revealFile("/data/dl/Z.AppImage"));
  // The folder opened is the file's parent directory, without its file name.
  EXPECT_EQ(waitForFile(dir.file("xdg-open.log")), "/data/dl|\n");
}

TEST_F(RevealFileTest, RefusesARelativePath) {
  recorder("gdbus", 0);
  // Paths that are not absolute, the empty one included, are answered with false.
  EXPECT_FALSE(workspace.revealFile("Z.AppImage"));
  EXPECT_FALSE(workspace.revealFile(""));
}

}  // namespace
