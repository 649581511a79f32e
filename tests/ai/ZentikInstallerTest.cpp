// The installer of the AI application with a fake HTTP client on virtual time: the version file's
// checks, the offer, the download's status, size and checksum checks, progress without a known
// size, one download at a time, and the file shown in the file manager when it is sound.
#include <gtest/gtest.h>

#include <fstream>

#include "CoreFixture.h"
#include "FakeHttpClient.h"
#include "TempDir.h"
#include "ai/DownloadFolder.h"
#include "ai/ZentikInstaller.h"
#include "ai/ZentikRelease.h"

namespace {

namespace fs = std::filesystem;

// SHA-256 of "zentik".
constexpr const char* kZentikSha =
    "bec708a51645157d69f77ef82c6a3738938a309af2d44e94a0d0c4f278c6547e";

// Builds a version file holding the data twice, once in the files list and once at the top level,
// so a case can drop either form; the release date is fixed.
std::string versionFile(const std::string& version, const std::string& path, const std::string& sha,
                        const std::string& size) {
  return "version: " + version + "\nfiles:\n  - url: " + path + "\n    sha256: " + sha +
         "\n    size: " + size + "\npath: " + path + "\nsha256: " + sha +
         "\nreleaseDate: '2026-12-01'\n";
}

TEST(ZentikReleaseTest, ReadsTheVersionFileAndRefusesWhatCouldHarm) {
  // 64 characters, the length of a SHA-256 hex digest.
  const std::string sha(64, 'a');
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* fileName;
  };
  // In the files-list case the first entry counts and the name is the URL's last segment without
  // its query, so a/b/Z-2.0.deb?x=1 gives Z-2.0.deb; every refused case must leave a reason in
  // problem.
  const Case cases[] = {
      {"whole", versionFile("1.2.3", "Zentik-1.2.3.AppImage", sha, "42"), true,
       "Zentik-1.2.3.AppImage"},
      {"only the files entry",
       "version: '2.0'\nfiles:\n  - url: a/b/Z-2.0.deb?x=1\n    sha256: " + sha +
           "\n    size: 9\n  - url: other.deb\n",
       true, "Z-2.0.deb"},
      {"quoted and CRLF",
       "version: \"3.1.4\"\r\npath: \"Z.AppImage\"\r\nsha256: " + sha + "\r\nsize: 1\r\n", true,
       "Z.AppImage"},
      {"version with a line feed inside", versionFile("1.2.3 rm -rf", "Z", sha, "1"), false, ""},
      {"version not a number", versionFile("latest", "Z", sha, "1"), false, ""},
      {"version too long", versionFile("1.2.3.4.5", "Z", sha, "1"), false, ""},
      {"empty version part", versionFile("1..2", "Z", sha, "1"), false, ""},
      {"path that climbs", versionFile("1.0", "../../.bashrc", sha, "1"), false, ""},
      {"hidden file", versionFile("1.0", "dir/.profile", sha, "1"), false, ""},
      {"quote in the name", versionFile("1.0", "Z'$(id).deb", sha, "1"), false, ""},
      {"no checksum", "version: 1.0\npath: Z\nsize: 1\n", false, ""},
      {"short checksum", versionFile("1.0", "Z", "abc", "1"), false, ""},
      {"zero size", versionFile("1.0", "Z", sha, "0"), false, ""},
      {"size not a number", versionFile("1.0", "Z", sha, "12k"), false, ""},
      {"huge size", versionFile("1.0", "Z", sha, "999999999999"), false, ""},
      {"nothing", "", false, ""},
      {"an error page", "<html><body>502 Bad Gateway</body></html>", false, ""},
  };
  for (const Case& c : cases) {
    std::string problem;
    // problem is only meaningful when parsing fails; the check below requires it to be filled
    // then.
    const auto release = ZentikRelease::parse(c.text, &problem);
    EXPECT_EQ(release.has_value(), c.ok) << c.name;
    if (release) {
      EXPECT_EQ(release->fileName, c.fileName) << c.name;
    } else {
      EXPECT_FALSE(problem.empty()) << c.name;
    }
  }
  // parse also takes the text alone, so the reason pointer has a default; a 70000-byte text is
  // refused.
  EXPECT_FALSE(ZentikRelease::parse(std::string(70000, 'v')).has_value());
}

TEST(DownloadFolderTest, TakesTheDesktopsDownloadFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> userDirs;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no file", std::nullopt, "/home/u/Downloads"},
      {"home relative",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
       "/home/u/下载"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl"},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/u/Downloads"},
      {"relative", "XDG_DOWNLOAD_DIR=\"dl\"\n", "/home/u/Downloads"},
      {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/dl\n", "/home/u/Downloads"},
  };
  for (const Case& c : cases) {
    std::string read;
    // resolve gets the environment lookup and the file reader as callbacks, so no real HOME or
    // config file is touched.
    const auto folder = DownloadFolder::resolve(
        [](const char* name) -> std::optional<std::string> {
          if (std::string(name) == "HOME") return "/home/u";
          return std::nullopt;
        },
        [&](const std::string& path) {
          read = path;
          return c.userDirs;
        });
    // $HOME/ followed by a folder is expanded and an absolute path is taken, while "$HOME/" alone,
    // a relative value and an unquoted one all fall back to HOME/Downloads.
    EXPECT_EQ(folder, c.expected) << c.name;
    // Every case reads the same user-dirs file under HOME's .config folder, the "no file" case
    // included.
    EXPECT_EQ(read, "/home/u/.config/user-dirs.dirs") << c.name;
  }
  // With no HOME and no user-dirs file there is no folder to give, so the result is empty.
  EXPECT_EQ(DownloadFolder::resolve([](const char*) { return std::nullopt; },
                                    [](const std::string&) { return std::nullopt; }),
            std::nullopt);
}

struct FakeView : ZentikInstallerView {
  // Records each offer as "version name folder" and keeps the latest confirm callback, so a test
  // can press the offer's button later, even more than once.
  void offer(const std::string& v, const std::string& name, const std::string& f,
             std::function<void()> c) override {
    offers.push_back(v + " " + name + " " + f);
    confirm = std::move(c);
  }
  void show() override { shown = true; }
  void download(int64_t percent) override { percents.push_back(percent); }
  void hidden() override { shown = false; }

  std::vector<std::string> offers;
  std::function<void()> confirm;
  bool shown = false;
  std::vector<int64_t> percents;
};

// Records every path asked to be revealed and reports success; opening URLs always fails here.
struct RecordingWorkspace : platform::Workspace {
  bool openURL(const std::string&) override { return false; }
  bool revealFile(const std::string& path) override {
    revealed.push_back(path);
    return true;
  }
  std::vector<std::string> revealed;
};

class ZentikInstallerTest : public testing::Test {
 protected:
  // The endpoint gives scheme and host:port for every URL built, the folder callback answers the
  // temporary Downloads folder, and the last callback counts how often the page is selected.
  ZentikInstallerTest()
      : installer(
            {core.loop, core.loop.queueFactory(), core.center, http, workspace,
             ServiceEndpoint{"https", "soft.example:8443", {}},
             [this] { return std::optional<std::string>(folder()); }, [this] { ++pageSelected; }},
            view) {
    // Relays the lookup's notification to offerDownload, passing the string object when there is
    // one and nullopt otherwise, as the program's routing does.
    core.center.addObserver("ai_app_search_version", [this](const core::Notification& n) {
      installer.offerDownload(n.objectAs<std::string>() ? std::optional(*n.objectAs<std::string>())
                                                        : std::nullopt);
    });
  }

  // Not created by the fixture; a test that needs it existing beforehand creates it itself.
  std::string folder() const { return dir.file("Downloads"); }

  // Looks the release up with this version file and confirms the offer.
  void offerAndConfirm(const std::string& body) {
    // Starts the version lookup and answers its request, which is always the newest exchange at
    // that point.
    installer.searchAIVersion();
    http.answer(http.exchanges.size() - 1, 200, body);
    core.loop.runUntilIdle();
    // If no offer came, the failure message shows how many toasts were posted instead.
    ASSERT_TRUE(view.confirm) << toasts().size();
    view.confirm();
  }

  // The download's exchange answers with these bytes written where the client would put them.
  void deliver(std::size_t index, const std::string& bytes, long status = 200) {
    // The client's answer carries no body here, so the bytes are written straight into the
    // exchange's destination file before the status is given.
    std::ofstream(http.exchanges.at(index).destination, std::ios::binary) << bytes;
    http.answer(index, status, "");
    core.loop.runUntilIdle();
  }

  std::vector<std::string> toasts() {
    // Runs the loop first so that posted notifications still queued are counted.
    core.loop.runUntilIdle();
    std::vector<std::string> out;
    for (const auto& n : core.posted) {
      if (n.name == "show_toast") out.push_back(*n.objectAs<std::string>());
    }
    return out;
  }

  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> out;
    std::error_code error;
    // The error_code overload yields an empty list for a missing folder instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder(), error)) {
      out.push_back(entry.path().filename().string());
    }
    // Sorted because directory iteration order is unspecified.
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  testsupport::FakeHttpClient http;
  RecordingWorkspace workspace;
  FakeView view;
  int pageSelected = 0;
  // Declared last: it is built after everything it refers to and destroyed first, while the
  // client, workspace and view still exist.
  ZentikInstaller installer;
};

TEST_F(ZentikInstallerTest, ASoundDownloadLandsInTheDownloadFolderAndIsRevealed) {
  fs::create_directories(folder());
  // A file of the same name already sits in the folder, so the download must take another name and
  // leave this one untouched.
  std::ofstream(dir.file("Downloads/Z-1.2.3.AppImage")) << "the user's own file";
  offerAndConfirm(versionFile("1.2.3", "Z-1.2.3.AppImage", kZentikSha, "6"));
  ASSERT_EQ(http.exchanges.size(), 2u);
  EXPECT_EQ(http.exchanges[0].request.url,
            "https://soft.example:8443/software_linux/latest-linux.yml");
  EXPECT_EQ(view.offers, (std::vector<std::string>{"1.2.3 Z-1.2.3.AppImage " + folder()}));
  // Confirming the offer selected the page exactly once.
  EXPECT_EQ(pageSelected, 1);
  const auto& request = http.exchanges[1].request;
  EXPECT_EQ(request.url, "https://soft.example:8443/software_linux/Z-1.2.3.AppImage");
  EXPECT_EQ(request.maxResponseBytes, 6u) << "no more than the announced size is taken";
  EXPECT_TRUE(view.shown);
  // Progress reads 0 while the download runs and -1 once nothing is running.
  EXPECT_EQ(installer.progress(), 0);

  deliver(1, "zentik");
  EXPECT_EQ(installer.progress(), -1);
  EXPECT_FALSE(view.shown);
  // The taken name gets " (2)" before the extension: Z-1.2.3.AppImage becomes Z-1.2.3
  // (2).AppImage.
  const std::string saved = dir.file("Downloads/Z-1.2.3 (2).AppImage");
  EXPECT_EQ(workspace.revealed, (std::vector<std::string>{saved}));
  EXPECT_EQ(filesInFolder(),
            (std::vector<std::string>{"Z-1.2.3 (2).AppImage", "Z-1.2.3.AppImage"}));
  std::ifstream own(dir.file("Downloads/Z-1.2.3.AppImage"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the user's own file");
  EXPECT_TRUE(toasts().empty());
}

TEST_F(ZentikInstallerTest, ABadDownloadIsRefusedAndRemoved) {
  struct Case {
    const char* name;
    std::string bytes;
    long status;
    std::optional<platform::HttpError> error;
    const char* toast;
  };
  const Case cases[] = {
      {"other bytes", "zentiK", 200, std::nullopt, "Zentik 安装包校验失败，已删除"},
      {"short", "zent", 200, std::nullopt, "Zentik 安装包校验失败，已删除"},
      {"partial content", "zentik", 206, std::nullopt, "Zentik 下载出错"},
      {"no content", "", 204, std::nullopt, "Zentik 下载出错"},
      {"broken off", "", 0, platform::HttpError::Transport, "Zentik 下载出错"},
  };
  for (const Case& c : cases) {
    // The posted list is cleared so each case counts only its own toasts; reveals stay empty
    // throughout because no case succeeds.
    core.posted.clear();
    offerAndConfirm(versionFile("1.2.3", "Z.AppImage", kZentikSha, "6"));
    // The newest exchange is this round's download, since every round adds a lookup and a
    // download.
    const std::size_t index = http.exchanges.size() - 1;
    if (c.error) {
      http.fail(index, *c.error);
      core.loop.runUntilIdle();
    } else {
      deliver(index, c.bytes, c.status);
    }
    EXPECT_EQ(toasts(), (std::vector<std::string>{c.toast})) << c.name;
    EXPECT_TRUE(filesInFolder().empty()) << c.name;
    EXPECT_TRUE(workspace.revealed.empty()) << c.name;
    EXPECT_EQ(installer.progress(), -1) << c.name;
    EXPECT_FALSE(view.shown) << c.name;
  }
}

TEST_F(ZentikInstallerTest, ProgressNeverDividesByAnUnknownSize) {
  // Announced size 400 bytes: 100 received gives 25, 200 of 400 gives 50, 399 of 400 floors to 99,
  // and 800 of 400 is capped at 100.
  offerAndConfirm(versionFile("1.2.3", "Z.AppImage", kZentikSha, "400"));
  auto& progress = http.exchanges[1].progress;
  progress(0, 0);  // nothing announced yet: the version file's size counts
  progress(100, 0);
  progress(100, 0);  // no change: no update
  progress(200, 400);
  progress(399, 400);
  progress(800, 400);  // more than announced: never above 100
  // An unchanged percentage reaches the view once only; the log expectation below holds the 0, 25,
  // 50 and 100 marks but not 99.
  EXPECT_EQ(view.percents, (std::vector<int64_t>{25, 50, 99, 100}));
  std::vector<std::string> logged;
  core.loop.runUntilIdle();
  for (const auto& log : core.logs()) logged.push_back(log.message);
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "Zentik软件下载进度完成： 0％", "Zentik软件下载进度完成： 25％",
                        "Zentik软件下载进度完成： 50％", "Zentik软件下载进度完成： 100％"}));
}

TEST_F(ZentikInstallerTest, ASecondOfferWhileDownloadingStartsNothing) {
  offerAndConfirm(versionFile("1.2.3", "Z.AppImage", kZentikSha, "6"));
  installer.searchAIVersion();
  // A lookup answered while the first download runs yields a toast instead of a second offer.
  http.answer(2, 200, versionFile("1.2.3", "Z.AppImage", kZentikSha, "6"));
  view.confirm();  // the old offer's button, pressed again
  EXPECT_EQ(toasts(),
            (std::vector<std::string>{"正在下载，请勿重复点击！", "正在下载，请勿重复点击！"}));
  EXPECT_EQ(view.offers.size(), 1u);
  // Three exchanges: the first lookup, the one download and the second lookup; the repeated button
  // press started no transfer.
  EXPECT_EQ(http.exchanges.size(), 3u);
  deliver(1, "zentik");
  // The first download still finishes normally and is revealed once.
  EXPECT_EQ(workspace.revealed.size(), 1u);
}

TEST_F(ZentikInstallerTest, AFailedOrUnusableLookUpIsToldAndOffersNothing) {
  // Four ways to fail are checked in turn: a connection error, a 404, a version with markup in it,
  // and an offer given no version text at all.
  installer.searchAIVersion();
  http.fail(0, platform::HttpError::Connect);
  core.loop.runUntilIdle();
  installer.searchAIVersion();
  http.answer(1, 404, "not found");
  core.loop.runUntilIdle();
  installer.searchAIVersion();
  http.answer(2, 200, versionFile("1.2.3<b>", "Z", kZentikSha, "6"));
  core.loop.runUntilIdle();
  installer.offerDownload(std::nullopt);
  // Each failure gives the same toast once, and none of them reaches the view.
  EXPECT_EQ(toasts(), std::vector<std::string>(4, "获取Zentik安装包信息失败"));
  EXPECT_TRUE(view.offers.empty());
}

TEST_F(ZentikInstallerTest, DestroyingItMidDownloadCancelsTheTransfer) {
  auto other = std::make_unique<ZentikInstaller>(
      ZentikInstaller::Services{core.loop, core.loop.queueFactory(), core.center, http, workspace,
                                ServiceEndpoint{"https", "s", {}},
                                [this] { return std::optional<std::string>(folder()); }, nullptr},
      view);
  other->searchAIVersion();
  http.answer(0, 200, versionFile("1.2.3", "Z.AppImage", kZentikSha, "6"));
  core.loop.runUntilIdle();
  // Starts the download directly, without pressing the view's button.
  other->downloadZentik();
  ASSERT_EQ(http.exchanges.size(), 2u);
  // Destroying the installer must cancel its running exchange.
  other.reset();
  EXPECT_TRUE(http.isCancelled(1));
  // An answer arriving after destruction is delivered to no one and reveals nothing.
  deliver(1, "zentik");
  EXPECT_TRUE(workspace.revealed.empty());
}

}  // namespace
