// The AI link on virtual time with a fake socket: the message and its encoding, the heartbeat
// that reconnects, the one waiting text that goes out after a connection settles, the exit
// notice, and the voice hand-over's pause.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CoreFixture.h"
#include "TempDir.h"
#include "ai/ZentikLink.h"
#include "ai/ZentikMessage.h"
#include "ai/ZentikVoiceHandOver.h"
#include "core/MD5Util.h"

namespace {

TEST(Aiencode, FollowsTheRuleByteByByte) {
  struct Case {
    const char* text;
    const char* key;
    const char* expected;
  };
  // An empty text or an empty key gives an empty result.
  const Case cases[] = {
      {"", "5830271946", ""},
      {"abc", "", ""},
      // 'a' ^ '5' = 'T', 'b' ^ '8' = 'Z', 'c' ^ '3' = 'P'.
      {"abc", "5830271946", "TZP"},
      // Base64's '+', '/' and '=' are no letters or digits: they stay.
      {"+/=", "5830271946", "+/="},
      // '0' ^ '5' = 0x05, not alphanumeric: the digit stays; 'A' ^ '8' = 'y'.
      {"0A", "5830271946", "0y"},
      // The key repeats: position 10 uses key[0] again.
      {"aaaaaaaaaaa", "5830271946", "TYRQSVPXUWT"},
      // UTF-8 bytes are no ASCII letters: they pass untouched.
      {"\xe4\xbd\xa0", "5830271946", "\xe4\xbd\xa0"},
  };
  for (const Case& c : cases) {
    // The input text labels the failing case.
    EXPECT_EQ(aiencode(c.text, c.key), c.expected) << c.text;
  }
}

TEST(Aiencode, UndoesItself) {
  std::string all;
  // Bytes 1 to 255, each once, so every byte value but zero passes through.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Each key is copied into a std::string, and keys of different lengths exercise the wrap-around.
  for (const std::string key : {"5830271946", "k", "Zz09"}) {
    const std::string once = aiencode(all, key);
    EXPECT_EQ(once.size(), all.size());
    EXPECT_NE(once, all);
    // Encoding twice with the same key restores the input byte for byte.
    EXPECT_EQ(aiencode(once, key), all) << key;
  }
}

nlohmann::json decode(const std::string& frame) {
  // Undoes encoded(): first the same byte rule with the link key, then Base64, then JSON.
  const auto bytes = MD5Util::base64Decode(aiencode(frame, ZentikMessage::kLinkKey));
  EXPECT_TRUE(bytes.has_value()) << frame;
  // After a failed Base64 decode the expectation above fails the test, and an empty JSON value is
  // returned so the caller can go on.
  if (!bytes) return {};
  return nlohmann::json::parse(std::string(bytes->begin(), bytes->end()));
}

TEST(ZentikMessageTest, CarriesEveryFieldWithItsType) {
  ZentikMessage m;
  m.messageType = ZentikMessage::kUserText;
  m.context = "帮我写一封邮件 \"now\"";
  m.sendTime = "2026-12-13 08:00:00";
  m.connectC4AI = true;
  m.macList = {"02:42:ac:11:00:02"};
  m.userId = "u-17";
  // encoded() is checked below through decode(), which parses the JSON whatever its layout.
  EXPECT_NE(m.toJson().find('\n'), std::string::npos) << "pretty-printed";
  const nlohmann::json j = decode(m.encoded());
  // Booleans travel as 0 and 1, isLogin stays 0 even with a user id, and the version field is
  // always "1.0".
  EXPECT_EQ(j, nlohmann::json::parse(R"({
    "message_type": 7, "version": "1.0", "connectC4AI": 1, "connectQvDevice": 0,
    "context": "帮我写一封邮件 \"now\"", "send_time": "2026-12-13 08:00:00",
    "snList": [], "macList": ["02:42:ac:11:00:02"],
    "useInfo": {"isLogin": 0, "userId": "u-17", "userTelephone": "", "userName": ""}})"));

  ZentikMessage withDevice;
  withDevice.snList = {"SN1"};
  // connectQvDevice turns 1 as soon as the serial list is not empty.
  EXPECT_EQ(decode(withDevice.encoded())["connectQvDevice"], 1);
}

TEST(ZentikMessageTest, InvalidUtf8InTheTextDoesNotThrow) {
  ZentikMessage m;
  m.messageType = ZentikMessage::kUserText;
  m.context = "ok\xff\xfe";
  // Each invalid byte becomes U+FFFD, written in UTF-8 as EF BF BD, instead of making the JSON
  // writer throw.
  EXPECT_EQ(decode(m.encoded())["context"], "ok\xef\xbf\xbd\xef\xbf\xbd");
}

// A socket the test connects and drops by hand.
struct FakeSocket : ZentikSocket {
  // Connecting only counts attempts; up and down change the state and call the listener at once,
  // on the test's thread.
  explicit FakeSocket(Listener& l) : listener(l) {}
  void connect() override { ++connects; }
  bool isConnected() const override { return connected; }
  void writeString(const std::string& text) override { written.push_back(text); }

  void up() {
    connected = true;
    listener.socketDidConnect();
  }
  void down() {
    connected = false;
    listener.socketDidDisconnect();
  }

  Listener& listener;
  int connects = 0;
  bool connected = false;
  std::vector<std::string> written;
};

struct NoApps : platform::Workspace {
  bool openURL(const std::string&) override { return false; }
  // Records every list of application ids asked for and answers with installed, which is false
  // unless a test sets it.
  bool openApplication(const std::vector<std::string>& ids) override {
    asked.push_back(ids);
    return installed;
  }
  std::vector<std::vector<std::string>> asked;
  bool installed = false;
};

class ZentikLinkTest : public testing::Test {
 protected:
  // Members are built before this body runs, link included, so this first loop turn already
  // reaches the link's heartbeat.
  ZentikLinkTest() : config(dir.file("settings.json")) {
    config.setText("login_user_id", "user-9");
    core.loop.runUntilIdle();  // the first heartbeat tick: connect
  }

  ZentikLink::Services services() {
    return {core.loop,
            core.center,
            config,
            workspace,
            [this](ZentikSocket::Listener& l) {
              // The link owns the socket; the fixture keeps a raw pointer to the newest one for
              // driving and inspection.
              auto s = std::make_unique<FakeSocket>(l);
              socket = s.get();
              return s;
            },
            nullptr,
            [] { return true; },
            {}};
  }

  // What the peer would read: the message types and texts written so far.
  std::vector<std::pair<int, std::string>> sent() {
    std::vector<std::pair<int, std::string>> out;
    // Decodes every frame written so far into its message type and text.
    for (const auto& frame : socket->written) {
      const auto j = decode(frame);
      out.emplace_back(j["message_type"].get<int>(), j["context"].get<std::string>());
    }
    return out;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  NoApps workspace;
  FakeSocket* socket = nullptr;
  // The controller's routing of the tool's notifications.
  ZentikLink link{services()};
  // Forwards the heartbeat and exit notifications to the link, as the program's controller does.
  core::NotificationCenter::Token route = core.center.addObserverForAll([this](const auto& n) {
    if (n.name == "ai_app_heartbeat") link.sendHeartBeatToAIAPP();
    if (n.name == "ai_app_quorvel_exit") link.sendExitToAIAPP();
  });
};

using Sent = std::vector<std::pair<int, std::string>>;

// Timeline: the first attempt at 0, none at 2999 ms, a second at 3000; once up, two ticks send two
// empty type-2 heartbeats without reconnecting; once down, the next tick reconnects and writes
// nothing.
TEST_F(ZentikLinkTest, HeartbeatsReconnectEveryThreeSecondsAndAreDroppedWhileDown) {
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(socket->connects, 1);
  core.loop.advance(2999);
  EXPECT_EQ(socket->connects, 1);
  core.loop.advance(1);
  EXPECT_EQ(socket->connects, 2);
  EXPECT_TRUE(socket->written.empty()) << "nothing goes out while down";
  socket->up();
  core.loop.advance(3000);
  core.loop.advance(3000);
  EXPECT_EQ(socket->connects, 2) << "no reconnect while up";
  EXPECT_EQ(sent(), (Sent{{2, ""}, {2, ""}}));
  const auto j = decode(socket->written.front());
  EXPECT_EQ(j["connectC4AI"], 1);
  EXPECT_EQ(j["useInfo"]["userId"], "user-9");
  socket->down();
  core.loop.advance(3000);
  EXPECT_EQ(socket->connects, 3);
  EXPECT_EQ(socket->written.size(), 2u);
}

// Two texts queued before any connection: only the later one is kept, and it leaves 2000 ms after
// the connection, not at 1999.
TEST_F(ZentikLinkTest, OnlyTheLatestTextWaitsAndGoesOutTwoSecondsAfterTheConnection) {
  link.sendContentToAIAPP("first");
  link.sendContentToAIAPP("second");
  socket->up();
  core.loop.advance(1999);
  EXPECT_TRUE(sent().empty());
  core.loop.advance(1);
  EXPECT_EQ(sent(), (Sent{{7, "second"}}));
  core.loop.advance(10000);
  const Sent all = sent();
  // Heartbeats also show up in sent(), so the text is counted rather than compared as the whole
  // list.
  EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<int, std::string>{7, "second"}), 1);
}

// Once a connection has settled, a text leaves at once; a connection lost before its 2000 ms
// passed sends nothing but keeps the waiting text for the next one.
TEST_F(ZentikLinkTest, TextWhileConnectedGoesAtOnceAndALostSettlingKeepsIt) {
  socket->up();
  core.loop.advance(2000);
  link.sendContentToAIAPP("now");
  EXPECT_EQ(sent(), (Sent{{7, "now"}}));
  socket->down();
  link.sendContentToAIAPP("later");
  socket->up();
  socket->down();  // dropped again before it settled
  core.loop.advance(2500);
  EXPECT_EQ(sent(), (Sent{{7, "now"}}));
  // The waiting text is read back from the tool's pending content, still encoded.
  EXPECT_EQ(decode(link.tool().content())["context"], "later");
  socket->up();
  core.loop.advance(2000);
  EXPECT_EQ(sent().back(), (std::pair<int, std::string>{7, "later"}));
}

// up, down, down, up: the repeated down changes nothing and adds no log line.
TEST_F(ZentikLinkTest, ConnectAndDisconnectAreLoggedOncePerChange) {
  socket->up();
  socket->down();
  socket->down();
  socket->up();
  core.loop.runUntilIdle();
  std::vector<std::string> lines;
  for (const auto& log : core.logs()) lines.push_back(log.message);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Zentik 连接成功", "Zentik 断开连接", "Zentik 连接成功"}));
}

// An absent application: an attempt every 3 s that builds no heartbeat and logs the failure
// once until the link changes.
TEST_F(ZentikLinkTest, RetriesWhileTheApplicationIsAwayAreQuiet) {
  int heartbeats = 0;
  const auto token =
      core.center.addObserver("ai_app_heartbeat", [&](const core::Notification&) { ++heartbeats; });
  const auto count = [](const std::string& text, const std::string& line) {
    std::size_t n = 0;
    // Searches again from one past each match, so every occurrence is counted.
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
      ++n;
    return n;
  };
  testing::internal::CaptureStderr();
  socket->down();  // the first attempt fails
  // One failing attempt before the loop plus ten ticks, each followed by a failure, gives eleven
  // attempts.
  for (int i = 0; i < 10; ++i) {
    core.loop.advance(ZentikTool::kHeartbeatMs);
    socket->down();
  }
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(socket->connects, 11) << "it keeps trying every 3 s";
  EXPECT_EQ(heartbeats, 0);
  EXPECT_EQ(count(console, "开始连接websocket"), 0u) << console;
  // Of those eleven failures only the first is printed.
  EXPECT_EQ(count(console, "连接失败回调"), 1u) << console;

  testing::internal::CaptureStderr();
  socket->up();
  core.loop.advance(ZentikTool::kHeartbeatMs);
  // The heartbeat notification is posted only while connected.
  EXPECT_EQ(heartbeats, 1) << "heartbeats again once connected";
  socket->down();
  for (int i = 0; i < 10; ++i) {
    core.loop.advance(ZentikTool::kHeartbeatMs);
    socket->down();
  }
  console = testing::internal::GetCapturedStderr();
  // After one success and a further eleven failures, each kind is printed once, since the link
  // changed only once each way.
  EXPECT_EQ(count(console, "连接成功回调"), 1u) << console;
  EXPECT_EQ(count(console, "连接失败回调"), 1u) << console;
  EXPECT_EQ(count(console, "开始连接websocket"), 0u) << console;
  EXPECT_EQ(heartbeats, 1);
  core.center.removeObserver(token);
}

// destroy() sends the exit notice (type 3) while connected and stops the timer: thirty seconds
// later there is still one attempt and one frame.
TEST_F(ZentikLinkTest, DestroySendsTheExitNoticeAndStopsTheHeartbeat) {
  socket->up();
  link.destroy();
  EXPECT_EQ(sent(), (Sent{{3, ""}}));
  socket->down();
  core.loop.advance(30000);
  EXPECT_EQ(socket->connects, 1);
  EXPECT_EQ(sent(), (Sent{{3, ""}}));
}

TEST_F(ZentikLinkTest, OpeningAsksForTheDesktopEntriesAndLogsAFailure) {
  // NoApps reports no installed application, so the opening fails.
  link.openAIWindow();
  ASSERT_EQ(workspace.asked.size(), 1u);
  EXPECT_EQ(workspace.asked[0], ZentikLink::desktopIds());
  core.loop.runUntilIdle();
  ASSERT_FALSE(core.logs().empty());
  EXPECT_EQ(core.logs().back().message, "Zentik 打开失败");
  // The failure is logged with type 0.
  EXPECT_EQ(core.logs().back().type, 0);
}

TEST(ZentikVoiceHandOverTest, OpensTheApplicationThenSendsTheTextOneSecondLater) {
  testsupport::CoreFixture core;
  auto handOver = std::make_unique<ZentikVoiceHandOver>(core.loop, core.center);
  // The first hand-over comes from another thread and is joined before the second one, so their
  // order is fixed.
  std::thread([&] { handOver->handOver("第一句"); }).join();
  handOver->handOver("second");
  core.loop.runUntilIdle();
  // Each hand-over posts its opening notification at once, before the pause.
  EXPECT_EQ(core.names(), (std::vector<std::string>{"ai_open_windows", "ai_open_windows"}));
  core.loop.advance(999);
  EXPECT_EQ(core.posted.size(), 2u);
  core.loop.advance(1);
  // After 1000 ms both texts follow, in the order they were handed over.
  ASSERT_EQ(core.posted.size(), 4u);
  EXPECT_EQ(*core.posted[2].objectAs<std::string>(), "第一句");
  EXPECT_EQ(*core.posted[3].objectAs<std::string>(), "second");

  handOver->handOver("gone");
  core.loop.runUntilIdle();
  handOver.reset();  // the program quits before the pause ends
  core.loop.advance(2000);
  // Only the fifth post, the last opening, remains; the text pending when the object was destroyed
  // is never posted.
  EXPECT_EQ(core.posted.size(), 5u);
}

}  // namespace
