// The update check on virtual time: versions compared as numbers, only a well-formed
// announcement over HTTPS is believed, and the package is handed to the installer (and the
// program quits) only when it arrived whole with status 200 and the announced size and SHA-256.
#include <gtest/gtest.h>

#include <map>

#include "CoreFixture.h"
#include "FakeHttpClient.h"
#include "update/QvVersionUpdateWindowController.h"
#include "update/UpdateOffer.h"
#include "update/VersionNumber.h"

namespace {

// 64 lower-case hex characters, the shape of a valid digest, expected back unchanged in verify
// calls.
const std::string kSha(64, 'a');

// Accepted: one to four dot-separated runs of digits. Empty parts, suffixes, spaces, signs,
// slashes and a trailing newline are rejected, and so are five parts. A six-digit part passes but
// a seven-digit one does not.
TEST(VersionNumber, AcceptsOnlyDottedNumbers) {
  for (const char* good : {"2", "2.10.0", "0.1.0", "1.2.3.4", "999999.0"}) {
    EXPECT_TRUE(VersionNumber::parse(good)) << good;
  }
  for (const char* bad : {"", ".", "2.", ".2", "2..0", "2.10.0-beta", "v2.10", " 2.1", "2.1 ",
                          "../../x", "2/1", "1.2.3.4.5", "1234567.0", "2.1\n", "+2"}) {
    EXPECT_FALSE(VersionNumber::parse(bad)) << bad;
  }
}

TEST(VersionNumber, ComparesNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"2.10.0", "2.9.0", 1},  // as text this would be older
      {"2.9.1", "2.9.0", 1},  {"2.9.0", "2.9.0", 0}, {"2.9", "2.9.0", 0},
      {"2.9.0.1", "2.9", 1},  {"10.0", "9.99", 1},   {"0.1.0", "0.10.0", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(VersionNumber::parse(c.a)->compare(*VersionNumber::parse(c.b)), c.order);
    EXPECT_EQ(VersionNumber::parse(c.b)->compare(*VersionNumber::parse(c.a)), -c.order);
  }
}

// The first parse passes a null reason pointer, so the reason is optional. Each bad body must fail
// with a reason containing its fragment: a numeric version gives "no version", a missing, negative
// or quoted size gives "no package size", 0 and 99999999999 are out of range, and a short or
// non-hex digest gives "no SHA-256".
TEST(UpdateOffer, ParsesOnlyACompleteAnnouncement) {
  const std::string sha = "\"" + kSha + "\"";
  const auto offer = UpdateOffer::parse(
      R"({"version":"2.10.0","size":4096,"sha256":")" + std::string(64, 'A') + R"(","notes":"x"})",
      nullptr);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version.text(), "2.10.0");
  EXPECT_EQ(offer->size, 4096u);
  EXPECT_EQ(offer->sha256, kSha);  // upper-case hex is read as lower-case
  const std::map<std::string, std::string> bad = {
      {"", "not a JSON"},
      {"\"2.10.0\"", "not a JSON object"},
      {"<html>busy</html>", "not a JSON"},
      {R"({"size":1,"sha256":)" + sha + "}", "no version"},
      {R"({"version":2.1,"size":1,"sha256":)" + sha + "}", "no version"},
      {R"({"version":"2.1/../../x","size":1,"sha256":)" + sha + "}", "dotted number"},
      {R"({"version":"2.1","sha256":)" + sha + "}", "no package size"},
      {R"({"version":"2.1","size":-5,"sha256":)" + sha + "}", "no package size"},
      {R"({"version":"2.1","size":"5","sha256":)" + sha + "}", "no package size"},
      {R"({"version":"2.1","size":0,"sha256":)" + sha + "}", "out of range"},
      {R"({"version":"2.1","size":99999999999,"sha256":)" + sha + "}", "out of range"},
      {R"({"version":"2.1","size":1})", "no SHA-256"},
      {R"({"version":"2.1","size":1,"sha256":"abc"})", "no SHA-256"},
      {R"({"version":"2.1","size":1,"sha256":")" + std::string(64, 'g') + "\"}", "no SHA-256"},
  };
  for (const auto& [body, reason] : bad) {
    std::string why;
    EXPECT_FALSE(UpdateOffer::parse(body, &why)) << body;
    EXPECT_NE(why.find(reason), std::string::npos) << body << ": " << why;
  }
}

// Returning answer lets a test simulate no program accepting the package.
class RecordingWorkspace final : public platform::Workspace {
 public:
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return answer;
  }
  std::vector<std::string> opened;
  bool answer = true;
};

// Each verify is recorded as "path size sha" and returns problem, where an empty problem means the
// package is accepted.
class FakeInstallerCheck final : public InstallerCheck {
 public:
  std::string verify(const std::string& path, uint64_t size, const std::string& sha) override {
    verified.push_back(path + " " + std::to_string(size) + " " + sha);
    return problem;
  }
  void discard(const std::string& path) override { discarded.push_back(path); }
  std::vector<std::string> verified;
  std::vector<std::string> discarded;
  std::string problem;
};

class RecordingView final : public VersionUpdateView {
 public:
  void showVersionUpdate(const std::string& message) override { shown.push_back(message); }
  void hide() override { ++hidden; }
  std::vector<std::string> shown;
  int hidden = 0;
};

// A valid body for any version, always with size 4096 and kSha.
std::string announcement(const std::string& version) {
  return R"({"version":")" + version + R"(","size":4096,"sha256":")" + kSha + "\"}";
}

// controller_ is declared last so every fake it references already exists. Its callbacks read
// enabled_ and count exits through this. The site is https on port 8443, the running version is
// 2.9.0, and the Downloads folder and amd64 architecture shape the package path.
class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheck() { controller_.setView(&view_); }

  // Runs the check and answers it with this body.
  void checkAnswered(const std::string& body, long status = 200) {
    controller_.checkVersionUpdate();
    ASSERT_EQ(http_.exchanges.size(), 1u);
    http_.answer(0, status, body);
    core_.loop.runUntilIdle();
  }
  // The offer was shown; "立即更新" starts the download.
  void acceptOffer() {
    checkAnswered(announcement("2.10.0"));
    ASSERT_EQ(view_.shown.size(), 1u);
    controller_.mBtnClickAction(1);
    ASSERT_EQ(http_.exchanges.size(), 2u);
  }
  // Keeps only posted notifications named show_toast that carry a string.
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& n : core_.posted) {
      if (const auto* text = n.objectAs<std::string>(); text && n.name == "show_toast") {
        out.push_back(*text);
      }
    }
    return out;
  }

  testsupport::CoreFixture core_;
  testsupport::FakeHttpClient http_;
  RecordingWorkspace workspace_;
  FakeInstallerCheck installers_;
  RecordingView view_;
  bool enabled_ = true;
  int exits_ = 0;
  QvVersionUpdateWindowController controller_{
      {core_.loop, core_.loop.queueFactory(), http_, workspace_, installers_},
      {{"https", "soft.example:8443", {}}, "2.9.0", "/home/u/Downloads", "amd64"},
      [this] { return enabled_; },
      [this] { ++exits_; }};
};

TEST_F(UpdateCheck, OffersANumericallyNewerVersion) {
  checkAnswered(announcement("2.10.0"));
  // The announcement is fetched from the site root as latest.json.
  EXPECT_EQ(http_.exchanges[0].request.url, "https://soft.example:8443/latest.json");
  EXPECT_EQ(http_.exchanges[0].request.method, "GET");
  EXPECT_EQ(view_.shown, std::vector<std::string>{"发现新版本 v2.10.0"});
  ASSERT_TRUE(controller_.offer());
  EXPECT_EQ(controller_.offer()->version.text(), "2.10.0");
}

// The same version 2.9.0, older ones, a non-JSON body and a non-200 status, even with a newer
// version, all end without an offer. A TLS failure shows no toast either.
TEST_F(UpdateCheck, NoPromptForTheSameOrAnOlderVersionOrABadAnswer) {
  const std::vector<std::pair<std::string, long>> answers = {
      {announcement("2.9.0"), 200}, {announcement("2.8.12"), 200},
      {announcement("1.99"), 200},  {"not json", 200},
      {announcement("9.0"), 404},   {announcement("9.0"), 500},
  };
  for (const auto& [body, status] : answers) {
    SCOPED_TRACE(body + " " + std::to_string(status));
    http_.exchanges.clear();
    checkAnswered(body, status);
    EXPECT_TRUE(view_.shown.empty());
    EXPECT_FALSE(controller_.offer());
  }
  http_.exchanges.clear();
  controller_.checkVersionUpdate();
  http_.fail(0, platform::HttpError::Tls);
  core_.loop.runUntilIdle();
  EXPECT_TRUE(view_.shown.empty());
  EXPECT_TRUE(toasts().empty());  // a failed check bothers nobody
}

// With the switch off nothing is requested. For any scheme other than https nothing is requested
// either, even when the callbacks are null.
TEST_F(UpdateCheck, AsksNothingWhenSwitchedOffOrTheSiteIsNotHttps) {
  enabled_ = false;
  controller_.checkVersionUpdate();
  EXPECT_TRUE(http_.exchanges.empty());
  enabled_ = true;
  for (const char* scheme : {"http", "ws", ""}) {
    QvVersionUpdateWindowController plain{
        {core_.loop, core_.loop.queueFactory(), http_, workspace_, installers_},
        {{scheme, "soft.example", {}}, "2.9.0", "/tmp", "amd64"},
        nullptr,
        nullptr};
    plain.checkVersionUpdate();
    EXPECT_TRUE(http_.exchanges.empty()) << scheme;
  }
}

// Action 0 only hides the prompt and starts no download.
TEST_F(UpdateCheck, CancelOnlyHidesThePrompt) {
  checkAnswered(announcement("2.10.0"));
  controller_.mBtnClickAction(0);
  EXPECT_EQ(view_.hidden, 1);
  EXPECT_EQ(http_.exchanges.size(), 1u);
}

// The package name is tessaly_<version>_<arch>.deb, fetched under software_linux and saved in the
// Downloads folder. The response is capped at the announced 4096 bytes. Only after status 200 does
// verify get path, size and digest, then the local path is opened, and only then does the program
// quit once.
TEST_F(UpdateCheck, AVerifiedPackageIsHandedToTheInstallerAndOnlyThenTheProgramQuits) {
  acceptOffer();
  EXPECT_EQ(view_.hidden, 1);
  const auto& download = http_.exchanges[1];
  EXPECT_EQ(download.request.url,
            "https://soft.example:8443/software_linux/tessaly_2.10.0_amd64.deb");
  EXPECT_EQ(download.destination, "/home/u/Downloads/tessaly_2.10.0_amd64.deb");
  EXPECT_EQ(download.request.maxResponseBytes, 4096u);
  // A second press while it downloads starts nothing more.
  controller_.mBtnClickAction(1);
  EXPECT_EQ(http_.exchanges.size(), 2u);
  EXPECT_EQ(exits_, 0);

  http_.answer(1, 200, "");
  core_.loop.runUntilIdle();
  EXPECT_EQ(installers_.verified,
            std::vector<std::string>{"/home/u/Downloads/tessaly_2.10.0_amd64.deb 4096 " + kSha});
  EXPECT_EQ(workspace_.opened,
            std::vector<std::string>{"/home/u/Downloads/tessaly_2.10.0_amd64.deb"});
  EXPECT_EQ(exits_, 1);
  EXPECT_TRUE(toasts().empty());
}

// Each case resets the fakes and repeats the offer. Verify runs only on status 200. A 206 is
// discarded unverified, and TooLarge or Transport errors are neither verified nor discarded. Every
// case toasts once, opens nothing, does not quit and leaves the controller not downloading.
TEST_F(UpdateCheck, ARefusedDownloadShowsAToastAndTheProgramStays) {
  struct Case {
    const char* name;
    long status;
    platform::HttpError error;
    std::string problem;
    bool verified;
    bool discarded;
  };
  const Case cases[] = {
      {"not found", 404, platform::HttpError::None, "", false, false},
      {"partial content", 206, platform::HttpError::None, "", false, true},
      {"larger than announced", 0, platform::HttpError::TooLarge, "", false, false},
      {"broken connection", 0, platform::HttpError::Transport, "", false, false},
      {"wrong checksum", 200, platform::HttpError::None, "SHA-256 differs", true, true},
      {"wrong size", 200, platform::HttpError::None, "size 12 instead of 4096", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.exchanges.clear();
    view_.shown.clear();
    // Assigning a fresh value clears the recorded verify and discard lists from the previous case.
    installers_ = {};
    installers_.problem = c.problem;
    core_.posted.clear();
    acceptOffer();
    platform::HttpResponse response;
    response.status = c.status;
    response.error = c.error;
    http_.answer(1, response);
    core_.loop.runUntilIdle();
    EXPECT_EQ(installers_.verified.size(), c.verified ? 1u : 0u);
    EXPECT_EQ(installers_.discarded.size(), c.discarded ? 1u : 0u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"更新文件下载出错"});
    EXPECT_TRUE(workspace_.opened.empty());
    EXPECT_EQ(exits_, 0);
    EXPECT_FALSE(controller_.downloading());  // the user may try again
  }
}

// When openURL returns false the program does not quit, and the single toast contains the
// package's local path.
TEST_F(UpdateCheck, WhenNoProgramOpensThePackageTheProgramStaysAndSaysWhereItIs) {
  workspace_.answer = false;
  acceptOffer();
  http_.answer(1, 200, "");
  core_.loop.runUntilIdle();
  EXPECT_EQ(workspace_.opened.size(), 1u);
  EXPECT_EQ(exits_, 0);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_NE(toasts()[0].find("/home/u/Downloads/tessaly_2.10.0_amd64.deb"), std::string::npos);
}

}  // namespace
