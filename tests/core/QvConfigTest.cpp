// The settings store: durability across restarts, the loading list, bad files, threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "TempDir.h"
#include "core/QvConfig.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(QvConfig, FreshInstallReadsEveryKeyAbsent) {
  TempDir dir;
  QvConfig config(dir.file("tessaly/settings.json"));
  for (const auto& key : QvConfig::loadingList()) EXPECT_FALSE(config.getConfig(key)) << key;
  EXPECT_EQ(QvConfig::loadingList().size(), 35u);
}

TEST(QvConfig, ValueSurvivesARestartAndRemovalToo) {
  TempDir dir;
  const std::string path = dir.file("tessaly/settings.json");
  {
    QvConfig config(path);
    config.setConfig("wave_mode", "0");
    config.setConfig("asrLan", "4");
    config.setConfig("asrLan", std::nullopt);
    EXPECT_EQ(config.getConfig("wave_mode"), "0");
    EXPECT_FALSE(config.getConfig("asrLan"));
  }
  QvConfig restarted(path);
  EXPECT_EQ(restarted.getConfig("wave_mode"), "0");
  EXPECT_FALSE(restarted.getConfig("asrLan"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST(QvConfig, KeyOutsideTheLoadingListIsReadableOnlyInTheRunThatWroteIt) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  {
    QvConfig config(path);
    config.setConfig("some_future_key", "x");
    EXPECT_EQ(config.getConfig("some_future_key"), "x");
  }
  QvConfig restarted(path);
  EXPECT_FALSE(restarted.getConfig("some_future_key"));
  // ...but it is kept in the file, and an unrelated write does not drop it.
  restarted.setConfig("type", "1");
  EXPECT_NE(readAll(path).find("some_future_key"), std::string::npos);
}

TEST(QvConfig, WriteIsAtomicAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  QvConfig config(path);
  for (int i = 0; i < 20; ++i) config.setConfig("record_id", std::to_string(i));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "settings.json");
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(QvConfig(path).getConfig("record_id"), "19");
}

struct BadFileCase {
  const char* name;
  std::string content;
};

class QvConfigBadFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(QvConfigBadFile, StartsWithAbsentValuesAndKeepsTheBadFileAside) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  {
    std::ofstream out(path, std::ios::binary);
    out << GetParam().content;
  }
  QvConfig config(path);
  EXPECT_FALSE(config.getConfig("type"));
  bool keptAside = false;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("settings.json.bad-")) {
      keptAside = readAll(entry.path().string()) == GetParam().content;
    }
  }
  EXPECT_TRUE(keptAside);
  config.setConfig("type", "2");
  EXPECT_EQ(QvConfig(path).getConfig("type"), "2");
}

INSTANTIATE_TEST_SUITE_P(Files, QvConfigBadFile,
                         testing::Values(BadFileCase{"truncated", "{\"type\": \"1\", \"wave_"},
                                         BadFileCase{"binary",
                                                     std::string("\x00\xff\xfe garbage", 12)},
                                         BadFileCase{"array", "[\"type\", \"1\"]"}),
                         [](const auto& param) { return param.param.name; });

TEST(QvConfig, NonTextValuesInAHandEditedFileAreIgnored) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  std::ofstream(path) << R"({"type": 1, "asrLan": "2", "wave_mode": null})";
  QvConfig config(path);
  EXPECT_FALSE(config.getConfig("type"));
  EXPECT_EQ(config.getConfig("asrLan"), "2");
  EXPECT_FALSE(config.getConfig("wave_mode"));
}

TEST(QvConfig, ConcurrentWritersAndReadersKeepTheFileWhole) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  QvConfig config(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&config, t] {
      const std::string key = "login_user_id";
      for (int i = 0; i < 25; ++i) {
        config.setConfig(t % 2 ? key : "login_user_name", std::to_string(t * 100 + i));
        (void)config.getConfig(key);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  QvConfig restarted(path);
  EXPECT_EQ(restarted.getConfig("login_user_id"), config.getConfig("login_user_id"));
  EXPECT_EQ(restarted.getConfig("login_user_name"), config.getConfig("login_user_name"));
}

TEST(QvConfig, DefaultPathFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(QvConfig::defaultPath(), "/some/where/tessaly/settings.json");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(QvConfig::defaultPath(), "/home/u/.config/tessaly/settings.json");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}
