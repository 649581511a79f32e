// The instance channel over a real lock file and local socket: who becomes the instance, files a
// crash leaves behind, a request and its reply, and peers that misbehave.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "QtTestApp.h"
#include "TempDir.h"
#include "platform/qt/QtInstanceChannel.h"

namespace fs = std::filesystem;
using platform::QtInstanceChannel;

namespace {

// Runs `work` on another thread while this one serves Qt's events, as the instance's loop would.
void runBeside(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  QThread* thread = QThread::create([&] {
    work();
    done = true;
  });
  thread->start();
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  thread->wait();
  delete thread;
}

// A plain client that sends raw bytes and reads until the instance closes the connection.
std::string rawExchange(const std::string& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "connect failed";
  }
  // The instance may cut us off while we still send: that is no failure here.
  if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  pollfd readable{fd, POLLIN, 0};
  while (::poll(&readable, 1, 20000) > 0) {
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

// What a killed instance leaves: a lock file and a socket file nobody listens on.
void leaveCrashedInstanceFiles(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  std::ofstream(folder / "instance.lock") << "";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                (folder / "instance.sock").c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

}  // namespace

TEST(InstanceChannel, OneInstanceAtATimeAndLeftoversOfACrashDoNotCount) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  const fs::path folder = dir.path() / "tessaly";
  leaveCrashedInstanceFiles(folder);
  auto first = std::make_unique<QtInstanceChannel>(folder.string());
  ASSERT_EQ(first->claim(), QtInstanceChannel::Role::Instance) << first->problem();
  ASSERT_TRUE(first->listen([](const std::string& line) { return "got " + line; }, {}))
      << first->problem();

  QtInstanceChannel second(folder.string());
  EXPECT_EQ(second.claim(), QtInstanceChannel::Role::LaterStart);
  std::optional<std::string> reply;
  runBeside([&] { reply = second.request("show", 10000); });
  EXPECT_EQ(reply, "got show");

  // The instance ends: the next start becomes the instance, and its socket is a fresh one.
  first.reset();
  QtInstanceChannel third(folder.string());
  EXPECT_EQ(third.claim(), QtInstanceChannel::Role::Instance) << third.problem();
  EXPECT_TRUE(third.listen([](const std::string&) { return std::string("ok"); }, {}));
  runBeside([&] { reply = second.request("quit", 10000); });
  EXPECT_EQ(reply, "ok");
}

TEST(InstanceChannel, ALaterStartWaitsForTheInstanceToListenButNotForever) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  QtInstanceChannel instance(dir.file("tessaly"));
  ASSERT_EQ(instance.claim(), QtInstanceChannel::Role::Instance) << instance.problem();
  QtInstanceChannel later(dir.file("tessaly"));
  ASSERT_EQ(later.claim(), QtInstanceChannel::Role::LaterStart);

  // Locked but not listening yet (still starting): the request is retried until it listens.
  std::optional<std::string> reply;
  std::atomic<bool> asked{false};
  QThread* thread = QThread::create([&] {
    asked = true;
    reply = later.request("show", 20000);
  });
  thread->start();
  while (!asked) QApplication::processEvents(QEventLoop::AllEvents, 10);
  QThread::msleep(200);
  ASSERT_TRUE(instance.listen([](const std::string&) { return std::string("ok"); }, {}));
  QElapsedTimer clock;
  clock.start();
  while (!thread->isFinished() && clock.elapsed() < 30000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  thread->wait();
  delete thread;
  EXPECT_EQ(reply, "ok");

  // Nobody ever listens: the request gives up at its limit.
  testsupport::TempDir other;
  QtInstanceChannel silent(other.file("tessaly"));
  ASSERT_EQ(silent.claim(), QtInstanceChannel::Role::Instance);
  QtInstanceChannel asking(other.file("tessaly"));
  EXPECT_EQ(asking.request("show", 300), std::nullopt);
}

TEST(InstanceChannel, PeersThatMisbehaveAreCutOffAndTheNextOneIsServed) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  QtInstanceChannel instance(dir.file("tessaly"));
  ASSERT_EQ(instance.claim(), QtInstanceChannel::Role::Instance);
  std::vector<std::string> logged;
  int answered = 0;
  ASSERT_TRUE(instance.listen(
      [&](const std::string&) {
        ++answered;
        return std::string("ok");
      },
      [&](const std::string& line) { logged.push_back(line); }));

  std::string got;
  // Too long for a line: cut off unanswered, however much more it sends.
  runBeside([&] { got = rawExchange(instance.socketPath(), std::string(100000, 'x')); });
  EXPECT_EQ(got, "");
  // Silent: cut off after the idle limit.
  runBeside([&] { got = rawExchange(instance.socketPath(), ""); });
  EXPECT_EQ(got, "");
  // Two lines in one go: one request per connection, one answer.
  runBeside([&] { got = rawExchange(instance.socketPath(), "show\nquit\n"); });
  EXPECT_EQ(got, "ok\n");
  EXPECT_EQ(answered, 1);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("longer than a line"), std::string::npos);
  EXPECT_NE(logged[1].find("did not arrive in time"), std::string::npos);
}

TEST(InstanceChannel, TheFolderMustBeAPrivateFolderOfOurs) {
  testsupport::TempDir dir;
  // A file where the folder should be.
  std::ofstream(dir.file("file")) << "x";
  QtInstanceChannel onFile(dir.file("file"));
  EXPECT_EQ(onFile.claim(), QtInstanceChannel::Role::Unavailable);
  EXPECT_NE(onFile.problem().find("is not a folder"), std::string::npos) << onFile.problem();

  // Open to others: closed before use.
  fs::create_directories(dir.path() / "open");
  fs::permissions(dir.path() / "open", fs::perms::all);
  QtInstanceChannel open(dir.file("open"));
  EXPECT_EQ(open.claim(), QtInstanceChannel::Role::Instance) << open.problem();
  EXPECT_EQ(fs::status(dir.path() / "open").permissions() & fs::perms::all, fs::perms::owner_all);

  if (::getuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  fs::create_directories(dir.path() / "theirs");
  ASSERT_EQ(::chown(dir.file("theirs").c_str(), 65534, 65534), 0);
  QtInstanceChannel theirs(dir.file("theirs"));
  EXPECT_EQ(theirs.claim(), QtInstanceChannel::Role::Unavailable);
  EXPECT_NE(theirs.problem().find("another user"), std::string::npos) << theirs.problem();
}
