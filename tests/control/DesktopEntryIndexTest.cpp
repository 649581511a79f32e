/*
 * Tests the desktop-entry index and the XDG workspace that launches from it, all on real files in
 * a temporary folder. The parse cases fix which entries count as launchable and which keys are
 * read. The index fixture lists a home folder, a system folder and a folder that is never created,
 * in that order, and the precedence tests rely on that order. Match cases fix the ranking Name,
 * then GenericName, then Keywords, and applicationDirs is fed a fake environment. The launch tests
 * install shell scripts that touch a marker file, then poll for it, because a started program runs
 * apart from the test.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "TempDir.h"
#include "platform/linux/XdgWorkspace.h"

namespace {

namespace fs = std::filesystem;
using platform::DesktopEntryIndex;

// Parent folders are created first because ofstream does not create directories; the temporary
// stream closes at the end of the statement, so the file is complete before the next call reads
// it.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Extra keys are appended after Exec, so they land inside the same [Desktop Entry] group; exec
// also serves as a tag, since execName shows which of two same-id files was read.
std::string entry(const std::string& extra, const std::string& exec = "true") {
  return "[Desktop Entry]\nType=Application\nName=Plain\nExec=" + exec + "\n" + extra;
}

// Each case pairs a text with whether parse returns a value; in the action-group case Exec sits
// only under [Desktop Action new], so the entry group itself has nothing to run.
TEST(DesktopEntryParse, KeepsOnlyLaunchableApplications) {
  struct Case {
    const char* what;
    std::string text;
    bool launchable;
  } cases[] = {
      {"application", entry(""), true},
      {"a link is no application", "[Desktop Entry]\nType=Link\nName=X\nURL=http://x\n", false},
      {"deleted by the user", entry("Hidden=true\n"), false},
      {"nothing to run", "[Desktop Entry]\nType=Application\nName=X\n", false},
      {"keys of an action group are not the entry's",
       "[Desktop Action new]\nExec=x\n[Desktop Entry]\nType=Application\nName=X\n", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesktopEntryIndex::parse(c.text, "id", "/p").has_value(), c.launchable) << c.what;
  }
}

TEST(DesktopEntryParse, ReadsNamesOfEveryLanguageAndTheProgram) {
  // The input mixes a comment line, blanks around '=' in "Name = Calc ", localised keys, an
  // escaped semicolon, a quoted Exec path with a space, a %U field code, and a Name under an
  // action group.
  const auto parsed = DesktopEntryIndex::parse(
      "# comment\n[Desktop Entry]\nType=Application\nName = Calc \nName[zh_CN]=计算器\n"
      "GenericName[de]=Rechner\nKeywords=sum;add\\;ition;\nKeywords[zh_CN]=算术;\n"
      "Exec=\"/opt/my apps/calc\" --new %U\nStartupWMClass=CalcWin\n"
      "[Desktop Action x]\nName=Not a name\n",
      "calc", "/p");
  ASSERT_TRUE(parsed);
  // Name and Name[zh_CN] are gathered in file order and trimmed; the Name under [Desktop Action x]
  // is left out.
  EXPECT_EQ(parsed->names, (std::vector<std::string>{"Calc", "计算器"}));
  EXPECT_EQ(parsed->genericNames, (std::vector<std::string>{"Rechner"}));
  // Keywords split at unescaped ';' only: "add\;ition" stays one keyword with a literal ';', the
  // trailing ';' adds no empty element, and the zh_CN list follows.
  EXPECT_EQ(parsed->keywords, (std::vector<std::string>{"sum", "add;ition", "算术"}));
  // execName is the base name of the first Exec word after unquoting, so "/opt/my apps/calc" --new
  // %U gives "calc".
  EXPECT_EQ(parsed->execName, "calc");
  EXPECT_EQ(parsed->startupWmClass, "CalcWin");
}

class DesktopEntryIndexTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fs::path home = dir.path() / "home/applications";
  fs::path system = dir.path() / "system/applications";
  // The third folder is never created, so every lookup in these tests also passes over a directory
  // that does not exist.
  DesktopEntryIndex index{{home.string(), system.string(), (dir.path() / "missing").string()}};
};

TEST_F(DesktopEntryIndexTest, FindsByIdWithSubFoldersAndPrecedence) {
  // The same id in both folders with different programs, so execName tells which copy won.
  write(system / "org.example.Notes.desktop", entry("", "system-notes"));
  write(home / "org.example.Notes.desktop", entry("", "home-notes"));
  // A file in a subfolder gets its folder joined with '-' into its id: kde/org.kde.Calc.desktop is
  // found as kde-org.kde.Calc.
  write(system / "kde/org.kde.Calc.desktop", entry(""));
  write(home / "org.example.Gone.desktop", entry("Hidden=true\n"));
  write(system / "org.example.Gone.desktop", entry(""));
  // About 300 KiB of comment lines precede an otherwise valid entry, so only the file's size can
  // make it unfindable.
  write(system / "org.example.Big.desktop", std::string(300 * 1024, '#') + "\n" + entry(""));

  ASSERT_TRUE(index.find("org.example.Notes"));
  EXPECT_EQ(index.find("org.example.Notes")->execName, "home-notes");
  // find accepts the id with or without the .desktop suffix.
  EXPECT_EQ(index.find("org.example.Notes.desktop")->execName, "home-notes");
  EXPECT_TRUE(index.find("kde-org.kde.Calc"));
  EXPECT_FALSE(index.find("org.example.Gone")) << "an entry the user deleted hides the system one";
  EXPECT_FALSE(index.find("org.example.Big")) << "an oversized file is not read";
  EXPECT_FALSE(index.find("org.example.Absent"));
  EXPECT_FALSE(index.find(""));
}

TEST_F(DesktopEntryIndexTest, MatchesSpokenNamesNameFirstThenGenericNameThenKeywords) {
  // "Writer" is a keyword of a and the Name of b; "word processor" is the GenericName of c and a
  // keyword of d, so the expected matches come from rank, not from the order of the files.
  write(system / "a.desktop", entry("Keywords=Writer;\n", "a"));
  write(system / "b.desktop",
        "[Desktop Entry]\nType=Application\nName=Writer\nName[zh_CN]=文字处理\nExec=b\n");
  write(system / "c.desktop",
        entry("GenericName=Word Processor\nKeywords[zh_CN]=公文;写作\n", "c"));
  write(system / "d.desktop", entry("Keywords=word processor;\n", "d"));

  const std::map<std::string, std::string> cases = {
      {"writer", "b"},          // a Name beats another entry's keyword
      {" WRITER ", "b"},        // case and blanks do not matter
      {"文字处理", "b"},        // a localised Name
      {"word processor", "c"},  // a GenericName beats another entry's keyword
      {"写作", "c"},            // a localised keyword
  };
  for (const auto& [spoken, program] : cases) {
    const auto found = index.match(spoken);
    ASSERT_TRUE(found) << spoken;
    EXPECT_EQ(found->execName, program) << spoken;
  }
  // "写" is only the start of the keyword 写作, so a match needs a whole value, not a part of it.
  EXPECT_FALSE(index.match("写"));
  EXPECT_FALSE(index.match(""));
  EXPECT_FALSE(index.match("  "));
}

TEST(DesktopEntryDirs, FollowTheEnvironmentAndAddSandboxExports) {
  std::map<std::string, std::string> env = {{"HOME", "/h"}};
  // Stands in for getenv: an unset variable yields nullopt.
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  // With only HOME set, the data home falls back to $HOME/.local/share and the data dirs to
  // /usr/local/share and /usr/share, each with /applications, followed by the user and system
  // flatpak exports and the snapd folder.
  EXPECT_EQ(
      DesktopEntryIndex::applicationDirs(lookup),
      (std::vector<std::string>{
          "/h/.local/share/applications", "/usr/local/share/applications",
          "/usr/share/applications", "/h/.local/share/flatpak/exports/share/applications",
          "/var/lib/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications"}));
  env["XDG_DATA_HOME"] = "/data";
  // The empty element between "::" is dropped, and the system flatpak export already named here
  // keeps its place instead of being added again; the user export and the snapd folder still
  // follow.
  env["XDG_DATA_DIRS"] = "/s1::/var/lib/flatpak/exports/share";
  EXPECT_EQ(DesktopEntryIndex::applicationDirs(lookup),
            (std::vector<std::string>{"/data/applications", "/s1/applications",
                                      "/var/lib/flatpak/exports/share/applications",
                                      "/h/.local/share/flatpak/exports/share/applications",
                                      "/var/lib/snapd/desktop/applications"}));
}

// Polls every 20 ms for up to 30 s and returns false at the deadline; a launched program runs
// asynchronously, so the marker may appear only after openApplication has returned.
bool waitForFile(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Entries whose program leaves a marker file, so the test sees what was really started.
class XdgWorkspaceLaunchTest : public DesktopEntryIndexTest {
 protected:
  // owner_all sets the script to read, write and execute for its owner, so the entry's Exec, which
  // is the script's path, can run it; the entry goes into the system folder.
  void install(const std::string& id, const std::string& name, const std::string& extra = "") {
    const fs::path script = dir.path() / (id + ".sh");
    write(script, "#!/bin/sh\ntouch '" + (dir.path() / (id + ".started")).string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    write(system / (id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name +
                                          "\nExec=" + script.string() + "\n" + extra);
  }
  fs::path marker(const std::string& id) { return dir.path() / (id + ".started"); }

  platform::XdgWorkspace workspace{{home.string(), system.string()}};
};

TEST_F(XdgWorkspaceLaunchTest, StartsTheFirstInstalledCandidate) {
  install("org.test.Second", "Second");
  install("org.test.Third", "Third");
  // The first id is not installed, so the second is started; Third is installed too but must stay
  // untouched.
  EXPECT_TRUE(workspace.openApplication({"org.test.Missing", "org.test.Second", "org.test.Third"}));
  EXPECT_TRUE(waitForFile(marker("org.test.Second")));
  EXPECT_FALSE(workspace.openApplication({"org.test.Missing", "org.test.Other"}));
  EXPECT_FALSE(workspace.openApplication({}));
  // Third was a later candidate in the first call, so no marker proves the search stopped at the
  // first installed id.
  EXPECT_FALSE(fs::exists(marker("org.test.Third")));
}

TEST_F(XdgWorkspaceLaunchTest, StartsAnEntryBySpokenKeyword) {
  // Only a localised keyword carries the spoken name, so openApplicationNamed goes through keyword
  // matching.
  install("org.test.Ledger", "Ledger", "Keywords[zh_CN]=记账;\n");
  EXPECT_TRUE(workspace.openApplicationNamed("记账"));
  EXPECT_TRUE(waitForFile(marker("org.test.Ledger")));
  EXPECT_FALSE(workspace.openApplicationNamed("不存在的应用"));
}

TEST_F(XdgWorkspaceLaunchTest, RefusesAnEntryWhoseTryExecIsMissing) {
  // The entry and its script are valid; only the TryExec path is absent, and that alone makes the
  // launch fail.
  install("org.test.Broken", "Broken", "TryExec=/nonexistent/program\n");
  EXPECT_FALSE(workspace.openApplication({"org.test.Broken"}));
}

}  // namespace
