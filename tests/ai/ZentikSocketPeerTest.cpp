// The link over a real socket to the AI application's stand-in, on real threads: a text given
// before the connection reaches the peer once the connection settled, and destroying the link
// after its exit notice still lets the notice leave.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "TempDir.h"
#include "ai/QvWebSocketZentikSocket.h"
#include "ai/ZentikLink.h"
#include "core/CoreServices.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/LoopbackProbe.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/std/StdLoop.h"

namespace {

uint16_t freePort() {
  // Binds to port 0 on loopback so the kernel picks a free port, reads it back and closes the
  // socket, leaving the port free for the test to use.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct NoApps : platform::Workspace {
  bool openURL(const std::string&) override { return false; }
};

class ZentikSocketPeerTest : public testing::Test {
 protected:
  // The loop runs on its own thread from construction until the destructor stops it.
  ZentikSocketPeerTest() : config(dir.file("settings.json")) { loop.start(); }
  ~ZentikSocketPeerTest() override { loop.stop(); }

  // Runs fn on the link's loop and waits for it.
  void onLoop(const std::function<void()>& fn) {
    // fn and done stay valid by reference because this call waits until the loop has run the task.
    std::promise<void> done;
    loop.post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

  std::vector<std::pair<int, std::string>> received() const {
    std::vector<std::pair<int, std::string>> out;
    // The peer writes one JSON record per line; each must say ok, and a record that does not fails
    // the test and is skipped.
    std::ifstream in(dir.file("peer.jsonl"));
    std::string line;
    while (std::getline(in, line)) {
      const auto record = nlohmann::json::parse(line);
      EXPECT_TRUE(record["ok"]) << line;
      if (!record["ok"]) continue;
      out.emplace_back(record["message"]["message_type"].get<int>(),
                       record["message"]["context"].get<std::string>());
    }
    return out;
  }

  bool waitFor(const std::pair<int, std::string>& message) const {
    // Polls the peer's file every 20 ms for up to 30 s until the message shows up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto all = received();
      if (std::find(all.begin(), all.end(), message) != all.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  testsupport::TempDir dir;
  platform::StdLoop loop;
  core::NotificationCenter center;
  // Installs the system clock, this loop and this center as the core services for the fixture's
  // lifetime.
  core::ScopedCoreServices scope{{&platform::SystemClock::instance(), &loop, &center, nullptr}};
  QvConfig config;
  NoApps workspace;
  platform::LinuxStreamConnector connector;
  platform::OpenSslRandom random;
  platform::StdQueueFactory queues;
  // As the program has it: the application found within a heartbeat of its start all the same.
  QvWebSocketZentikSocket::AbsentPeer probe = [](const std::string& host, uint16_t port) {
    return platform::loopbackRefuses({host, port, false});
  };
};

// Counts the connection queues asked for: each is a thread woken for an attempt.
struct CountingQueues : platform::QueueFactory {
  std::shared_ptr<platform::Loop> makeSerialQueue(const std::string& label) override {
    ++made;
    return real.makeSerialQueue(label);
  }
  platform::StdQueueFactory real;
  int made = 0;
};

struct CountingListener : ZentikSocket::Listener {
  void socketDidConnect() override { ++connects; }
  void socketDidDisconnect() override { ++disconnects; }
  int connects = 0;
  int disconnects = 0;
};

TEST_F(ZentikSocketPeerTest, AnAttemptWhileTheApplicationIsAwayWakesNoOtherThread) {
  CountingQueues counted;
  CountingListener listener;
  // A port just released, with nothing listening on it.
  const std::string url = "ws://127.0.0.1:" + std::to_string(freePort());
  onLoop([&] {
    QvWebSocketZentikSocket socket(url, {connector, random, &loop, &counted}, listener, probe);
    // Three attempts in a row, each refused at once.
    for (int i = 0; i < 3; ++i) socket.connect();
    // Told at once, on the calling loop, without a connection thread.
    EXPECT_EQ(listener.disconnects, 3);
    EXPECT_EQ(counted.made, 0);
    EXPECT_FALSE(socket.isConnected());
  });
  EXPECT_EQ(listener.connects, 0);
}

TEST_F(ZentikSocketPeerTest, TheWaitingTextArrivesAndTheExitNoticeLeavesAtTheEnd) {
  const uint16_t port = freePort();
  std::unique_ptr<ZentikLink> link;
  core::NotificationCenter::Token route{};
  onLoop([&] {
    // The link is built on its own loop, and its socket connects to a port where nothing listens
    // yet.
    link = std::make_unique<ZentikLink>(ZentikLink::Services{
        loop, center, config, workspace,
        QvWebSocketZentikSocket::factory("ws://127.0.0.1:" + std::to_string(port),
                                         {connector, random, &loop, &queues}, probe),
        nullptr, nullptr, nullptr});
    route = center.addObserverForAll([&](const core::Notification& n) {
      if (n.name == "ai_app_heartbeat") link->sendHeartBeatToAIAPP();
      if (n.name == "ai_app_quorvel_exit") link->sendExitToAIAPP();
    });
    link->sendContentToAIAPP("早上好");  // nobody listens yet
  });
  // The peer listens on that port and writes every message it receives to peer.jsonl.
  ChildProcess peer({TESSALY_SOURCE_DIR "/tools/aipeer/tessaly-aipeer", "--port",
                     std::to_string(port), "--out", dir.file("peer.jsonl")},
                    {});
  ASSERT_NE(peer.waitFor("listening"), std::string::npos) << peer.output();
  // The text given before anyone listened arrives once the connection has settled, followed by a
  // heartbeat.
  EXPECT_TRUE(waitFor({7, "早上好"})) << peer.output();
  EXPECT_TRUE(waitFor({2, ""})) << peer.output();

  onLoop([&] {
    // destroy, removing the route and destroying the link all happen in one loop task, yet the
    // exit notice must still reach the peer.
    link->destroy();
    center.removeObserver(route);
    link.reset();  // the program ends right after this
  });
  EXPECT_TRUE(waitFor({3, ""})) << peer.output();
  const auto all = received();
  // The text written before the connection arrived exactly once, not again on a later connection.
  EXPECT_EQ(std::count(all.begin(), all.end(), std::pair<int, std::string>{7, "早上好"}), 1);
}

}  // namespace
