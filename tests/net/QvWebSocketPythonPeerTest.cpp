// The client against python3-websockets, a server we did not write, over ws and wss.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "PythonPeer.h"
#include "SocketFixture.h"
#include "TestCertificates.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

// Each test starts its own server and connects the fixture's socket to it before the test body
// runs.
class PythonPeerTest : public SocketFixture {
 protected:
  void SetUp() override {
    // A port of 0 means the child did not start or did not report a port, and the printed reason
    // comes from startError.
    ASSERT_NE(server.port(), 0) << server.startError();
    socket = makeSocket(url());
    socket->connect();
    ASSERT_TRUE(delegate.waitFor(Kind::connected));
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server.port()) + "/"; }

  PythonPeer server;
};

// Covers an empty text, a text with multi-byte UTF-8 characters, and a binary message of 70000
// bytes, which is more than 65535 and so needs the 64-bit length form.
TEST_F(PythonPeerTest, EchoesTextAndBinaryOfEverySize) {
  const std::string unicode = "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C";
  Bytes big(70000);
  // Values 0..252 repeat, so a byte lost or moved in the echo changes the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 253);
  socket->writeString(unicode);
  socket->writeString(std::string(200, 'm'));
  socket->writeString("");
  socket->writeString(static_cast<const char*>(nullptr));  // sends nothing
  socket->writeData(big);
  socket->writeData(Bytes{0, 1, 2});
  // Two binary echoes and three text echoes are expected: the empty string counts as a message and
  // the null pointer does not.
  ASSERT_TRUE(delegate.waitFor(Kind::data, 2));
  ASSERT_TRUE(delegate.waitFor(Kind::text, 3));
  auto texts = delegate.ofKind(Kind::text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, unicode);
  EXPECT_EQ(texts[1].text, std::string(200, 'm'));
  EXPECT_EQ(texts[2].text, "");
  auto data = delegate.ofKind(Kind::data);
  EXPECT_EQ(data[0].data, big);
  EXPECT_EQ(data[1].data, (Bytes{0, 1, 2}));
}

// A consumer with a queue of its own hears messages on the connection thread, even while the
// callback queue is busy; other events still come through the queue.
TEST_F(PythonPeerTest, DirectMessagesDoNotWaitForTheCallbackQueue) {
  // A second socket with its own recording delegate; the fixture's socket stays connected and
  // unused.
  RecordingDelegate direct{loop};
  auto other = makeSocket(url());
  other->setDelegate(&direct);
  other->setDirectMessages(true);
  other->connect();
  ASSERT_TRUE(direct.waitFor(Kind::connected));
  std::promise<void> release;
  // The posted task blocks the callback loop until release is set, so anything delivered meanwhile
  // cannot have come through the queue.
  loop.post([done = release.get_future().share()] { done.wait(); });
  other->writeString("straight");
  other->writeData(Bytes{7, 8, 9});
  // Both events are awaited while the loop is still blocked, so hearing them proves they arrived
  // on the connection thread.
  const bool heard = direct.waitFor(Kind::data) && direct.waitFor(Kind::text);
  // The loop is released before the assertion, so a failed wait does not leave the loop blocked
  // for the rest of the fixture.
  release.set_value();
  ASSERT_TRUE(heard);
  auto texts = direct.ofKind(Kind::text);
  EXPECT_EQ(texts[0].text, "straight");
  EXPECT_FALSE(texts[0].onQueue);
  EXPECT_EQ(direct.ofKind(Kind::data)[0].data, (Bytes{7, 8, 9}));
  // The connected event still goes through the queue; only messages take the direct path.
  EXPECT_TRUE(direct.ofKind(Kind::connected)[0].onQueue);
  other.reset();
}

// "fragments" and "count" are commands to the server script, and the client only sees the script's
// replies to them.
TEST_F(PythonPeerTest, FragmentedMessageIsDeliveredOnceJoined) {
  socket->writeString("fragments");
  socket->writeString("count");  // comes after the fragments: proves nothing else arrived
  ASSERT_TRUE(delegate.waitFor(Kind::text, 2));
  auto texts = delegate.ofKind(Kind::text);
  // The script's fragmented reply has to arrive as one joined text message.
  EXPECT_EQ(texts[0].text, "abcdef");
  // "count" is answered with the number of messages the server received on this connection,
  // counting itself. Here that is 2, so no extra client message reached the server in between.
  EXPECT_EQ(texts[1].text, "2");
}

// "ping:x" makes the server ping the client, and "pong:x" can only come back after the client's
// pong reached it.
TEST_F(PythonPeerTest, ServerPingGetsItsPong) {
  socket->writeString("ping:x");
  ASSERT_TRUE(delegate.waitFor(Kind::text));
  EXPECT_EQ(delegate.ofKind(Kind::text)[0].text, "pong:x");
}

// Every thread writes only its own letter, so a message that mixes letters would show frames from
// two writers interleaved on the wire.
TEST_F(PythonPeerTest, WritesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        // Sizes cross the 125 and 65535 length boundaries.
        std::size_t size = static_cast<std::size_t>((i % 3 == 0) ? 70000 : 100 + i * 13);
        socket->writeString(std::string(size, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // 4 × 40 = 160 echoes are expected. The long limit allows for the many 70000-byte messages.
  ASSERT_TRUE(delegate.waitFor(Kind::text, kThreads * kEach, std::chrono::seconds(60)));
  std::vector<int> perThread(kThreads, 0);
  for (const auto& event : delegate.ofKind(Kind::text)) {
    ASSERT_FALSE(event.text.empty());
    char c = event.text.front();
    ASSERT_EQ(event.text, std::string(event.text.size(), c));
    // The first character picks the writer, for example 'c' counts toward thread 2.
    ++perThread[c - 'a'];
  }
  EXPECT_EQ(perThread, std::vector<int>(kThreads, kEach));
}

// "close:4000" makes the server close with code 4000, which must reach the delegate once as a
// QvWebSocket error.
TEST_F(PythonPeerTest, ServerCloseCodeIsReportedOnce) {
  socket->writeString("close:4000");
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  // The test waits for the connection thread to end and then flushes the callbacks, so a second
  // disconnect report would already be recorded before the count is checked.
  ASSERT_TRUE(waitUntil([&] { return !socket->isCreated(); }));
  flushCallbacks();
  auto reports = delegate.ofKind(Kind::disconnected);
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].error);
  EXPECT_EQ(reports[0].error->domain, "QvWebSocket");
  EXPECT_EQ(reports[0].error->code, 4000);
  EXPECT_FALSE(socket->isConnected());
}

TEST_F(PythonPeerTest, ClientCloseEndsTheConnectionAndAllowsAReconnect) {
  socket->disconnect();
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  ASSERT_TRUE(waitUntil([&] { return !socket->isCreated(); }));
  // The client's own close uses the normal close code 1000.
  EXPECT_EQ(delegate.disconnectError()->code, 1000);
  // A write made while disconnected must be dropped and not held for the next connection; the
  // later count of "1" shows that.
  socket->writeString("dropped while disconnected");
  socket->connect();
  // The count of 2 includes the first connection's event, so this waits for the reconnect.
  ASSERT_TRUE(delegate.waitFor(Kind::connected, 2));
  socket->writeString("count");
  ASSERT_TRUE(delegate.waitFor(Kind::text));
  EXPECT_EQ(delegate.ofKind(Kind::text)[0].text, "1");  // nothing from before the reconnect
}

// "abort" makes the server drop the link; a write after the end, and flushing the callbacks, must
// not add a second report.
TEST_F(PythonPeerTest, ServerDroppingTheLinkIsReportedOnce) {
  socket->writeString("abort");
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  ASSERT_TRUE(waitUntil([&] { return !socket->isCreated(); }));
  socket->writeString("dropped");
  flushCallbacks();
  EXPECT_EQ(delegate.count(Kind::disconnected), 1u);
}

// With a limit of 4096 bytes, a 4096-byte reply is still delivered and a 10000-byte reply makes
// the client close with code 1009.
TEST_F(PythonPeerTest, OversizedMessageClosesWith1009) {
  QvWebSocketLimits limits;
  limits.maxMessageSize = 4096;
  RecordingDelegate recorder(loop);
  auto small = makeSocket(url(), nullptr, limits);
  small->setDelegate(&recorder);
  small->connect();
  ASSERT_TRUE(recorder.waitFor(Kind::connected));
  small->writeString("big:4096");
  ASSERT_TRUE(recorder.waitFor(Kind::data));
  small->writeString("big:10000");
  ASSERT_TRUE(recorder.waitFor(Kind::disconnected));
  auto error = recorder.disconnectError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 1009);
  // Only the message at the limit was delivered; the oversized one was not.
  EXPECT_EQ(recorder.count(Kind::data), 1u);
}

// Each connectTo call starts a TLS server and builds a fresh connector and socket, replacing any
// from an earlier call.
class SecurePeerTest : public SocketFixture {
 protected:
  // A TLS server with the named certificate, and a client that trusts the test CA.
  void connectTo(const std::string& certName, bool trustTestCa, QvWebSocketDelegate& receiver,
                 platform::SocketCalls calls = platform::SocketCalls::system()) {
    ASSERT_TRUE(certificates.ok()) << "openssl could not make the test certificates";
    // The certificate and key files are passed to the script as command-line arguments.
    server = std::make_unique<PythonPeer>(std::vector<std::string>{
        "--cert", certificates.certFile(certName), "--key", certificates.keyFile(certName)});
    ASSERT_NE(server->port(), 0) << server->startError();
    platform::TlsTrust trust;
    // Without the extra CA file the client has only its default trust, which does not include the
    // test CA.
    if (trustTestCa) trust.extraCaFile = certificates.caFile();
    secureConnector = std::make_unique<platform::LinuxStreamConnector>(trust, std::move(calls));
    // The host name "localhost" is what the server certificate's name is checked against.
    socket = makeSocket("wss://localhost:" + std::to_string(server->port()) + "/secure",
                        secureConnector.get());
    socket->setDelegate(&receiver);
    socket->connect();
  }

  TestCertificates certificates;
  std::unique_ptr<PythonPeer> server;
  std::unique_ptr<platform::LinuxStreamConnector> secureConnector;
};

// Plain socket calls, and 3-byte reads, 5-byte writes and EINTR under TLS.
class SecurePeerCallsTest : public SecurePeerTest, public testing::WithParamInterface<bool> {};

// The parameter chooses plain socket calls or the stuttering ones, which also count every call
// they make.
TEST_P(SecurePeerCallsTest, TrustedCertificateForTheHostConnects) {
  auto calls = std::make_shared<std::atomic<unsigned>>(0);
  connectTo("localhost", true, delegate,
            GetParam() ? stutteringCalls(calls) : platform::SocketCalls::system());
  ASSERT_TRUE(delegate.waitFor(Kind::connected));
  socket->writeString("over tls");
  socket->writeData(Bytes(70000, 9));
  ASSERT_TRUE(delegate.waitFor(Kind::data));
  EXPECT_EQ(delegate.ofKind(Kind::text).at(0).text, "over tls");
  EXPECT_EQ(delegate.ofKind(Kind::data).at(0).data, Bytes(70000, 9));
  if (GetParam()) {
    // 70000 bytes read 3 at a time take more than 23333 calls, so a lower count means TLS did not
    // use the given calls.
    EXPECT_GT(calls->load(), 70000u / 3);  // the TLS bytes went through the seam
  }
}

// The parameter names the instances Plain and Stuttering.
INSTANTIATE_TEST_SUITE_P(Calls, SecurePeerCallsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Stuttering" : "Plain");
                         });

// With nothing queued, a frame is encrypted and sent on the thread that writes it, as over TCP.
// A write the socket refuses half-way (EAGAIN) is finished by the write queue from the same
// bytes, and what follows waits its turn.
TEST_F(SecurePeerTest, AFrameLeavesOnTheWritersThreadAndARefusedWriteIsFinishedInOrder) {
  // State shared between the test thread and the send wrapper, guarded by its mutex: the thread of
  // each send, and the refusal schedule.
  struct Sends {
    std::mutex lock;
    std::vector<std::thread::id> threads;
    unsigned refuseEvery = 0;  // 0: never
    unsigned count = 0;
  };
  auto sends = std::make_shared<Sends>();
  auto calls = platform::SocketCalls::system();
  // The wrapper records the calling thread, refuses every refuseEvery-th call with EAGAIN once
  // that value is set, and passes on at most 1000 bytes per call so that large frames need many
  // sends.
  calls.send = [send = calls.send, sends](int fd, const void* data, std::size_t size) -> ssize_t {
    {
      std::lock_guard lock(sends->lock);
      sends->threads.push_back(std::this_thread::get_id());
      // count only advances while refusal is on, so after refuseEvery becomes 3 the 3rd, 6th, 9th…
      // sends are refused.
      if (sends->refuseEvery != 0 && ++sends->count % sends->refuseEvery == 0) {
        errno = EAGAIN;
        return -1;
      }
    }
    return send(fd, data, std::min<std::size_t>(size, 1000));
  };
  connectTo("localhost", true, delegate, calls);
  ASSERT_TRUE(delegate.waitFor(Kind::connected));
  {
    std::lock_guard lock(sends->lock);
    // Sends made during the TLS and upgrade handshakes are cleared, so the first entry after this
    // belongs to the next write.
    sends->threads.clear();
  }
  socket->writeString("now");
  {
    std::lock_guard lock(sends->lock);
    ASSERT_FALSE(sends->threads.empty()) << "nothing was sent before the write returned";
    // The first send after clearing happened on the test thread, before writeString returned.
    EXPECT_EQ(sends->threads.front(), std::this_thread::get_id());
    sends->refuseEvery = 3;
  }
  // 300000 bytes at no more than 1000 per send need at least 300 sends, and about a third of all
  // sends are refused.
  Bytes big(300000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 % 251);
  socket->writeData(big);
  socket->writeString("after");
  ASSERT_TRUE(delegate.waitFor(Kind::text, 2));
  ASSERT_TRUE(delegate.waitFor(Kind::data));
  auto texts = delegate.ofKind(Kind::text);
  EXPECT_EQ(texts.at(0).text, "now");
  // "after" is written once the partly refused frame is queued, so it must arrive second and
  // whole.
  EXPECT_EQ(texts.at(1).text, "after");
  EXPECT_EQ(delegate.ofKind(Kind::data).at(0).data, big);
  // EAGAIN only delays bytes and must not end the connection.
  EXPECT_EQ(delegate.count(Kind::disconnected), 0u);
}

// Two refusals: a certificate for another host name with the test CA trusted, and a correct host
// name whose issuing CA is not trusted.
TEST_F(SecurePeerTest, CertificateRefusals) {
  struct Case {
    std::string name, cert;
    bool trustTestCa;
  };
  for (const auto& c : std::vector<Case>{{"wrong host name", "other", true},
                                         {"unknown authority", "localhost", false}}) {
    SCOPED_TRACE(c.name);
    RecordingDelegate recorder(loop);
    connectTo(c.cert, c.trustTestCa, recorder);
    ASSERT_TRUE(recorder.waitFor(Kind::disconnected));
    auto error = recorder.disconnectError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "tls");
    EXPECT_NE(error->description.find("certificate verification failed"), std::string::npos)
        << error->description;
    EXPECT_EQ(recorder.count(Kind::connected), 0u);
    // The socket is destroyed while recorder, its delegate, still exists, and before the next case
    // builds a new server.
    socket.reset();
  }
}
