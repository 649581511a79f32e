// The file side of an update and of the start at login, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "update/linux/AutostartEntry.h"
#include "update/linux/FileInstallerCheck.h"

namespace {

// SHA-256 of "abc".
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// verify returns an empty string on success and a message otherwise. A 3-byte file announced as 4
// names both sizes, and changing one digest digit yields a message containing the file's real
// digest. A missing file also fails, and discard deletes the file.
TEST(FileInstallerCheck, AcceptsOnlyTheAnnouncedSizeAndDigest) {
  testsupport::TempDir dir;
  const std::string path = dir.file("tessaly_2.10.0_amd64.deb");
  std::ofstream(path) << "abc";
  FileInstallerCheck check;
  EXPECT_EQ(check.verify(path, 3, kAbc), "");
  EXPECT_NE(check.verify(path, 4, kAbc).find("size 3 instead of the announced 4"),
            std::string::npos);
  std::string other = kAbc;
  other[0] = 'c';
  EXPECT_NE(check.verify(path, 3, other).find("SHA-256 " + kAbc), std::string::npos);
  EXPECT_NE(check.verify(dir.file("missing.deb"), 3, kAbc), "");
  check.discard(path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A 200 KiB file cannot be hashed in one read, so the expected digest matches only if the pieces
// are combined in order.
TEST(FileInstallerCheck, HashesAFileLargerThanOneReadInPieces) {
  testsupport::TempDir dir;
  const std::string path = dir.file("big.deb");
  std::ofstream(path) << std::string(200 * 1024, 'x');
  // sha256 of 204800 'x' bytes, from `head -c 204800 /dev/zero | tr '\0' x | sha256sum`.
  EXPECT_EQ(
      FileInstallerCheck().verify(
          path, 200 * 1024, "5d4abf60daba0b11555b6da942dd4f40d5f99ee617e14ba4ba686b47d75a5049"),
      "");
}

// The entry lives at <config>/autostart/<id>.desktop, and enabled() follows whether that file
// exists. rfind at position 0 checks that the text begins with the section header. Disabling an
// already removed entry still succeeds.
TEST(AutostartEntry, TheFileIsTheSwitch) {
  testsupport::TempDir config;
  AutostartEntry entry(config.path().string(), "tessaly");
  EXPECT_EQ(entry.path(), config.file("autostart/com.quorvel.Tessaly.desktop"));
  EXPECT_FALSE(entry.enabled());
  std::string why;
  ASSERT_TRUE(entry.setEnabled(true, &why)) << why;
  EXPECT_TRUE(entry.enabled());
  std::ifstream in(entry.path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_NE(text.str().find("\nExec=tessaly\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nType=Application\n"), std::string::npos);
  ASSERT_TRUE(entry.setEnabled(false, &why)) << why;
  EXPECT_FALSE(entry.enabled());
  EXPECT_TRUE(entry.setEnabled(false, &why));  // already off is fine
}

// A regular file named "autostart" blocks creating the folder, so setEnabled fails, fills why and
// leaves the entry off.
TEST(AutostartEntry, AFolderInTheWaySaysWhy) {
  testsupport::TempDir config;
  std::ofstream(config.file("autostart")) << "a file, not a folder";
  AutostartEntry entry(config.path().string(), "tessaly");
  std::string why;
  EXPECT_FALSE(entry.setEnabled(true, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(entry.enabled());
}

}  // namespace
