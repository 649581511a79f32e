// The settings store: durability across restarts, the loading list, bad files, threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "TempDir.h"
#include "core/QvConfig.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {
// A path that cannot be opened reads as an empty string rather than an error, so callers can probe
// paths that may not exist.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(QvConfig, FreshInstallReadsEveryKeyAbsent) {
  TempDir dir;
  // The nested folder does not exist yet in the fresh temporary directory, so constructing the
  // store must not depend on it.
  QvConfig config(dir.file("tessaly/settings.json"));
  for (const auto& key : QvConfig::loadingList()) EXPECT_FALSE(config.getConfig(key)) << key;
  // This pins the list at 35 keys, so adding a key means updating this count.
  EXPECT_EQ(QvConfig::loadingList().size(), 35u);
}

TEST(QvConfig, ValueSurvivesARestartAndRemovalToo) {
  TempDir dir;
  const std::string path = dir.file("tessaly/settings.json");
  {
    QvConfig config(path);
    config.setConfig("wave_mode", "0");
    config.setConfig("asrLan", "4");
    // Setting std::nullopt removes the key, and the reads after the restart show that the removal
    // is persisted too.
    config.setConfig("asrLan", std::nullopt);
    EXPECT_EQ(config.getConfig("wave_mode"), "0");
    EXPECT_FALSE(config.getConfig("asrLan"));
  }
  QvConfig restarted(path);
  EXPECT_EQ(restarted.getConfig("wave_mode"), "0");
  EXPECT_FALSE(restarted.getConfig("asrLan"));
  // The file written must not be readable by other users.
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
  // Only keys on the loading list are read back at start, so a key outside it is absent after a
  // restart.
  EXPECT_FALSE(restarted.getConfig("some_future_key"));
  // ...but it is kept in the file, and an unrelated write does not drop it.
  restarted.setConfig("type", "1");
  // flush waits for the pending rewrite, so the file on disk can be read directly.
  restarted.flush();
  EXPECT_NE(readAll(path).find("some_future_key"), std::string::npos);
}

TEST(QvConfig, WriteIsAtomicAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  QvConfig config(path);
  // Twenty quick sets may be gathered into fewer rewrites, and only the last value, "19", has to
  // reach the file.
  for (int i = 0; i < 20; ++i) config.setConfig("record_id", std::to_string(i));
  config.flush();
  int files = 0;
  // A temporary file left by any rewrite would show up here as a second entry.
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

// Each parameter is file content that cannot be read as a settings object.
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
    // The set-aside copy keeps the file's name plus a "bad-" suffix, and its bytes must match the
    // original exactly.
    if (entry.path().filename().string().starts_with("settings.json.bad-")) {
      keptAside = readAll(entry.path().string()) == GetParam().content;
    }
  }
  EXPECT_TRUE(keptAside);
  // After the bad file is moved aside, a new write creates a file that a second store can read.
  config.setConfig("type", "2");
  EXPECT_EQ(QvConfig(path).getConfig("type"), "2");
}

// The last argument names each instance after its case, for example ".../truncated".
INSTANTIATE_TEST_SUITE_P(Files, QvConfigBadFile,
                         testing::Values(BadFileCase{"truncated", "{\"type\": \"1\", \"wave_"},
                                         BadFileCase{"binary",
                                                     std::string("\x00\xff\xfe garbage", 12)},
                                         BadFileCase{"array", "[\"type\", \"1\"]"}),
                         [](const auto& param) { return param.param.name; });

TEST(QvConfig, NumbersAndBooleansOfAHandEditedFileAreKeptAndOtherValuesSurviveARewrite) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  std::ofstream(path) << R"({"type": 1, "asrLan": "2", "remove_pun": true, "cursor_follow": false,
                            "arrow_size": 2.5, "wave_mode": null, "text_color": [1]})";
  // Non-string values read back as text: 1 gives "1", true gives "1", false gives "0" and 2.5
  // gives "2.5", while null and the array read as absent.
  QvConfig config(path);
  EXPECT_EQ(config.getConfig("type"), "1");
  EXPECT_EQ(config.getConfig("asrLan"), "2");
  EXPECT_EQ(config.getConfig("remove_pun"), "1");
  EXPECT_EQ(config.getConfig("cursor_follow"), "0");
  EXPECT_EQ(config.getConfig("arrow_size"), "2.5");
  EXPECT_FALSE(config.getConfig("wave_mode"));
  EXPECT_FALSE(config.getConfig("text_color"));

  config.setConfig("record_id", std::string("0"));
  config.flush();
  const std::string written = readAll(path);
  // Even though they read as absent, the null and the array are written back unchanged by an
  // unrelated rewrite.
  EXPECT_NE(written.find("\"wave_mode\": null"), std::string::npos) << written;
  EXPECT_NE(written.find("\"text_color\": ["), std::string::npos) << written;
  QvConfig restarted(path);
  EXPECT_EQ(restarted.getConfig("type"), "1");
  EXPECT_EQ(restarted.getConfig("record_id"), "0");
  restarted.setConfig("wave_mode", std::string("0"));  // setting a key replaces what was there
  EXPECT_EQ(QvConfig(path).getConfig("wave_mode"), "0");
}

namespace {
// The settings file's content, and the content of every file set aside beside it.
struct Folder {
  std::string current;
  std::vector<std::string> aside;
};
// Collects the settings file's text and the contents of every "bad-" sibling, showing a set-aside
// folder as "(folder)" so folders and files can be told apart.
Folder look(const TempDir& dir) {
  Folder folder;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "settings.json") folder.current = readAll(entry.path().string());
    if (name.starts_with("settings.json.bad-")) {
      folder.aside.push_back(entry.is_directory() ? "(folder)" : readAll(entry.path().string()));
    }
  }
  return folder;
}
// The login user name value here is searched for later to tell whether the user's own content was
// overwritten.
const std::string kUserFile = R"({"type": "1", "asrLan": "3", "login_user_name": "ann"})";
}  // namespace

// Tests run as root, where file modes do not stop a read: the failure comes from the reader.
TEST(QvConfig, AFileThatCannotBeReadIsSetAsideAndNeverOverwritten) {
  // Each of these read errors must be handled the same way.
  for (int error : {EACCES, EIO, EPERM}) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    std::ofstream(path) << kUserFile;
    int reads = 0;
    // The injected read hook returns an errno without reading, so the store sees a failed read
    // even though the file exists.
    QvConfig config(path, {.read = [&reads, error](const std::string&, std::string&) {
                      ++reads;
                      return error;
                    }});
    // The read is attempted exactly once, with no retry.
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(config.getConfig("type")) << error;
    // What every start does next.
    for (const char* key : {"record_id", "update_device_id", "device_install_name"}) {
      // Empty strings are stored as values, not treated as removals.
      config.setConfig(key, std::string(""));
    }
    config.flush();
    const Folder folder = look(dir);
    // The original file is set aside byte for byte, and the new file holds none of the user's
    // values.
    EXPECT_EQ(folder.aside, std::vector<std::string>{kUserFile}) << error;
    EXPECT_EQ(folder.current.find("ann"), std::string::npos) << error;
    // persistent() still reports true after the failed read, and the next store reads the stored
    // value back.
    EXPECT_TRUE(config.persistent());
    // The restarted store reads an empty string, which is distinct from an absent key.
    EXPECT_EQ(QvConfig(path).getConfig("record_id"), "") << error;
  }
}

TEST(QvConfig, AFolderInTheFilesPlaceIsSetAsideWithWhatItHolds) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  // A directory with content of its own sits where the settings file belongs.
  fs::create_directory(path);
  std::ofstream(path + "/notes") << "mine";
  QvConfig config(path);
  config.setConfig("type", std::string("2"));
  EXPECT_EQ(QvConfig(path).getConfig("type"), "2");
  EXPECT_EQ(look(dir).aside, std::vector<std::string>{"(folder)"});
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Reading "notes" under a plain file yields an empty string, so only the folder that was moved
    // aside can match "mine".
    kept = kept || readAll((entry.path() / "notes").string()) == "mine";
  }
  EXPECT_TRUE(kept);
}

TEST(QvConfig, TemporaryFilesOfAnInterruptedWriteAreRemovedAtStart) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  std::ofstream(path) << kUserFile;
  // The temporary here, the "bad-" file and ".orig" all share the "settings.json." prefix, yet
  // only the temporary may go, so the cleanup has to tell them apart by their suffix, not by the
  // prefix alone.
  std::ofstream(dir.file("settings.json.a1B2c3")) << "{\"type\": ";  // killed mid-write
  std::ofstream(dir.file("settings.json.bad-1700000000000")) << "kept aside earlier";
  std::ofstream(dir.file("settings.json.orig")) << "the user's own copy";
  std::ofstream(dir.file("other.json.a1B2c3")) << "not ours";
  QvConfig config(path);
  EXPECT_EQ(config.getConfig("type"), "1");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"other.json.a1B2c3", "settings.json",
                                      "settings.json.bad-1700000000000", "settings.json.orig"}));
}

TEST(QvConfig, ASymlinkedFileIsWrittenThroughToItsTarget) {
  struct Case {
    const char* name;
    std::string linkTarget;  // relative to the folder unless absolute
    std::string finalFile;   // where the values land, relative to the folder
    bool targetExists;
  };
  TempDir dir;
  const std::vector<Case> cases = {
      {"relative", "dotfiles/settings.json", "dotfiles/settings.json", true},
      {"absolute", (dir.path() / "absolute/abs/settings.json").string(), "abs/settings.json", true},
      {"dangling", "later/settings.json", "later/settings.json", false},
      {"chain", "hop.json", "chained/settings.json", true},
  };
  for (const auto& c : cases) {
    const fs::path folder = dir.path() / c.name;
    fs::create_directories(folder);
    const fs::path link = folder / "settings.json";
    const fs::path target = folder / c.finalFile;
    if (c.targetExists) {
      fs::create_directories(target.parent_path());
      std::ofstream(target) << kUserFile;
    }
    // For the chain case the link leads to hop.json, which leads in turn to chained/settings.json,
    // so two hops must be followed.
    if (std::string(c.name) == "chain")
      fs::create_symlink("chained/settings.json", folder / "hop.json");
    fs::create_symlink(c.linkTarget, link);
    {
      QvConfig config(link.string());
      EXPECT_EQ(config.getConfig("type"),
                c.targetExists ? std::optional<std::string>("1") : std::nullopt)
          << c.name;
      config.setConfig("wave_mode", std::string("0"));
    }
    // Renaming a new file onto the link's path would replace the link with a plain file, which
    // this check catches.
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_NE(readAll(target.string()).find("wave_mode"), std::string::npos) << c.name;
    QvConfig restarted(link.string());
    EXPECT_EQ(restarted.getConfig("wave_mode"), "0") << c.name;
    EXPECT_EQ(restarted.getConfig("login_user_name"),
              c.targetExists ? std::optional<std::string>("ann") : std::nullopt)
        << c.name;
  }
}

TEST(QvConfig, ConcurrentWritersAndReadersKeepTheFileWhole) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  QvConfig config(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Even-numbered threads write login_user_name and odd ones write login_user_id, with values t
    // * 100 + i, so thread 3 ends on "324"; every thread also reads login_user_id between its
    // writes.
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
  // Whichever thread wrote last, the file must agree with the values held in memory.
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
  // The relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME plus ".config".
  EXPECT_EQ(QvConfig::defaultPath(), "/home/u/.config/tessaly/settings.json");
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

namespace {
// A file system whose rewrites are recorded and can be held at the door, to see what a rewrite
// carries and on which thread it runs.
class WatchedWrites {
 public:
  // One recorded rewrite holds the full text written, whether a sync was asked for, and the thread
  // it ran on.
  struct Write {
    std::string text;
    bool sync;
    std::thread::id thread;
  };
  QvConfig::Files files() {
    // The hook records the write and wakes any waiter, then blocks while held_ is set, and always
    // reports success.
    return {.write = [this](const std::string&, const std::string& text, bool sync) {
      std::unique_lock lock(mutex_);
      writes_.push_back({text, sync, std::this_thread::get_id()});
      changed_.notify_all();
      // Bounded, so a store that writes on the caller's thread fails instead of hanging.
      if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; })) {
        // After a timeout the hold is cleared, so later writes pass straight through.
        held_ = false;
      }
      return true;
    }};
  }
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    changed_.notify_all();
  }
  // Waits up to 30 seconds for at least count writes and returns false if they do not arrive.
  bool waitForWrites(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return writes_.size() >= count; });
  }
  std::vector<Write> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::vector<Write> writes_;
};
}  // namespace

TEST(QvConfig, ChangesAreWrittenOffTheCallersThreadAndGatheredIntoOneRewrite) {
  TempDir dir;
  WatchedWrites disk;
  // Holding from the start makes the first rewrite block inside the hook, so later changes must
  // queue behind it.
  disk.hold(true);
  QvConfig config(dir.file("settings.json"), disk.files());
  config.setConfig("type", std::string("1"));
  ASSERT_TRUE(disk.waitForWrites(1));  // written without flush, while setConfig has returned
  // The first rewrite is stuck on the disk; these changes wait for the next one, together.
  for (int i = 0; i < 50; ++i) config.setConfig("login_user_name", "user" + std::to_string(i));
  // Reads return the value in memory while the rewrite that will carry it is still blocked.
  EXPECT_EQ(config.getConfig("login_user_name"), "user49");
  disk.hold(false);
  config.flush();
  const auto writes = disk.writes();
  // Exactly two rewrites: the first carries only type, and the second gathers all 50 name changes,
  // of which user49 is the last.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[0].thread, std::this_thread::get_id());
  EXPECT_NE(writes[0].text.find("\"type\": \"1\""), std::string::npos);
  EXPECT_NE(writes[1].text.find("user49"), std::string::npos);
  config.flush();  // nothing pending: no rewrite
  EXPECT_EQ(disk.writes().size(), 2u);
}

TEST(QvConfig, OnlyRewritesCarryingAValueThatOutlivesTheRunAreSynced) {
  struct Case {
    std::vector<std::string> keys;
    bool sync;
  };
  const std::vector<Case> cases = {
      {{"record_id", "update_device_id", "device_install_name"}, false},
      {{"record_id", "wave_mode"}, true},
      {{"login_user_id"}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WatchedWrites disk;
    {
      QvConfig config(dir.file("settings.json"), disk.files());
      for (const auto& key : c.keys) config.setConfig(key, std::string("7"));
    }  // the rest is written when the store goes
    bool synced = false;
    // A case counts as synced if any of its rewrites asked for a sync.
    for (const auto& write : disk.writes()) synced = synced || write.sync;
    EXPECT_EQ(synced, c.sync) << c.keys.back();
  }
}

TEST(QvConfig, ASecondStoreOverTheFileSeesWhatTheFirstHasNotWrittenYet) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  QvConfig first(path);
  first.setConfig("asrLan", std::string("5"));
  // The second store is built while the first may still have a rewrite pending, yet it reads "5".
  EXPECT_EQ(QvConfig(path).getConfig("asrLan"), "5");
}

// A process killed while it keeps changing settings leaves a whole file with what it had written.
TEST(QvConfig, AKillDuringRewritesLeavesAWholeFile) {
  TempDir dir;
  const std::string path = dir.file("settings.json");
  for (int round = 0; round < 3; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QvConfig config(path);
      config.setConfig("asrLan", std::string("3"));
      // The child never leaves this loop and ends only by SIGKILL; name lengths cycle from 0 to
      // 3999, so the size of each rewrite keeps changing.
      for (long i = 0;; ++i) config.setConfig("login_user_name", std::string(i % 4000, 'x'));
    }
    bool started = false;
    // Polls up to 3000 times at 10 ms, about 30 seconds, until a rewrite holding login_user_name
    // has reached the file.
    for (int i = 0; i < 3000 && !started; ++i) {
      started = readAll(path).find("login_user_name") != std::string::npos;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started);
    QvConfig restarted(path);
    // asrLan was set before the loop, so every whole file must hold it, and no file set aside
    // means the file parsed.
    EXPECT_EQ(restarted.getConfig("asrLan"), "3") << round;
    EXPECT_EQ(look(dir).aside.size(), 0u) << round;
    int files = 0;
    // exists() follows symlinks, so each entry counted must resolve to something on disk.
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.exists();
    EXPECT_EQ(files, 1) << round;  // a temporary of the killed rewrite is gone too
  }
}
