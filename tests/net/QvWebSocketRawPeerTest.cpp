// The client against a hand-driven server: what no WebSocket library would send, and the socket
// faults injected through the socket-call seam.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "RawPeer.h"
#include "SocketFixture.h"
#include "core/CoreServices.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A server-side frame whose payload is the bytes of a string.
Bytes frame(uint8_t firstByte, const std::string& payload) {
  return RawPeer::frame(firstByte, RawPeer::bytes(payload));
}

// Appends b to a copy of a, so frames and bytes can be joined with + into one send.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Each test talks to a RawPeer that the test itself drives step by step, acting as the server.
class RawPeerTest : public SocketFixture {
 protected:
  // Connects the socket to the peer and completes the upgrade, with extra bytes after the head.
  void connectThroughPeer(const Bytes& extra = {}, platform::StreamConnector* use = nullptr) {
    socket = makeSocket(peer.url("/chat"), use);
    socket->connect();
    // extra is sent in the same chunk as the upgrade response, so the client must parse frames
    // that arrive together with the head.
    ASSERT_TRUE(peer.handshake(extra));
    ASSERT_TRUE(delegate.waitFor(Kind::connected));
  }

  // The client's answer to something the peer sent: the next frame it writes.
  RawPeer::Frame nextClientFrame() {
    auto frame = peer.readFrame();
    EXPECT_TRUE(frame.has_value());
    // A missing frame fails the test through EXPECT_TRUE and yields an empty Frame so that the
    // remaining checks can still run.
    return frame.value_or(RawPeer::Frame{});
  }

  // Waits until the connection thread has ended and its reports have reached the delegate.
  void settle() {
    // The socket is no longer created once its connection thread has ended; flushing afterwards
    // makes every report visible to the delegate.
    ASSERT_TRUE(waitUntil([&] { return !socket->isCreated(); }));
    flushCallbacks();
  }

  RawPeer peer;
};

// Every rejected upgrade gives the same error and carries the HTTP status in userInfo, or 0 when
// no head arrived.
TEST_F(RawPeerTest, RefusedUpgradesReportStatus) {
  struct Case {
    std::string name, response;
    int64_t status;
  };
  // 200 and 500 are not 101; "wrong accept" is a 101 whose Sec-WebSocket-Accept does not match the
  // key; the empty response closes the connection before any head.
  for (const auto& c : std::vector<Case>{
           {"ok", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200},
           {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", 500},
           {"wrong accept",
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n",
            101},
           {"no head at all", "", 0},
       }) {
    SCOPED_TRACE(c.name);
    RawPeer server;
    RecordingDelegate recorder(loop);
    auto client = makeSocket(server.url());
    client->setDelegate(&recorder);
    client->connect();
    ASSERT_TRUE(server.accept());
    ASSERT_FALSE(server.readRequestHead().empty());
    server.send(c.response);
    // Closing right after the response makes the empty case end the stream with nothing received.
    server.closeConnection();
    ASSERT_TRUE(recorder.waitFor(Kind::disconnected));
    auto error = recorder.disconnectError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "QvWebSocket");
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(error->description, "Invalid HTTP upgrade");
    EXPECT_EQ(error->userInfo.at("HTTPResponseStatusCode"), c.status);
    EXPECT_EQ(recorder.count(Kind::connected), 0u);
    EXPECT_FALSE(client->isConnected());
  }
}

// The request line keeps the path and query, Host carries the port, and Origin is built from the
// same host and port.
TEST_F(RawPeerTest, RequestHeadAsSent) {
  socket = makeSocket(peer.url("/chat?x=1"));
  socket->connect();
  ASSERT_TRUE(peer.accept());
  std::string head = peer.readRequestHead();
  std::string port = std::to_string(peer.port());
  EXPECT_EQ(head.rfind("GET /chat?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n", 0), 0u);
  EXPECT_NE(head.find("\r\nOrigin: http://127.0.0.1:" + port + "/\r\n"), std::string::npos);
}

// connected, then "early", then the binary frame, in that order, and all three through the
// callback queue.
TEST_F(RawPeerTest, FramesInTheUpgradeChunkAreDeliveredInOrderOnTheQueue) {
  connectThroughPeer(frame(0x81, "early") + RawPeer::frame(0x82, {1, 2, 3}));
  ASSERT_TRUE(delegate.waitFor(Kind::data));
  auto events = delegate.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Kind::connected);
  EXPECT_EQ(events[1].text, "early");
  EXPECT_EQ(events[2].data, (Bytes{1, 2, 3}));
  for (const auto& event : events) EXPECT_TRUE(event.onQueue);
}

// Both directions with plain calls and with 3-byte reads, 5-byte writes and EINTR everywhere: the
// head arrives over many reads and a read ends inside each extended length.
class RawPeerStreamTest : public RawPeerTest, public testing::WithParamInterface<bool> {};

// 300 bytes in and 200 bytes out use the 16-bit length form (code 126), and 70000 bytes use the
// 64-bit form (code 127).
TEST_P(RawPeerStreamTest, LengthEncodingsBothWays) {
  // Built before connectThroughPeer, and used only when the parameter asks for stuttering calls.
  platform::LinuxStreamConnector stuttering({}, stutteringCalls());
  connectThroughPeer({}, GetParam() ? &stuttering : nullptr);
  peer.send(frame(0x81, std::string(300, 't')) + RawPeer::frame(0x82, Bytes(70000, 0xAB)));
  ASSERT_TRUE(delegate.waitFor(Kind::data));
  EXPECT_EQ(delegate.ofKind(Kind::text).at(0).text, std::string(300, 't'));
  EXPECT_EQ(delegate.ofKind(Kind::data).at(0).data, Bytes(70000, 0xAB));

  socket->writeString(std::string(200, 's'));
  socket->writeData(Bytes(70000, 0x5A));
  auto text = nextClientFrame();
  // A client frame must be final and masked; the peer returns the unmasked payload.
  EXPECT_TRUE(text.fin && text.masked);
  EXPECT_EQ(text.opcode, 1);
  EXPECT_EQ(text.lengthCode, 126);
  EXPECT_EQ(text.payload, RawPeer::bytes(std::string(200, 's')));
  auto data = nextClientFrame();
  EXPECT_EQ(data.opcode, 2);
  EXPECT_EQ(data.lengthCode, 127);
  EXPECT_EQ(data.payload, Bytes(70000, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(Calls, RawPeerStreamTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Stuttering" : "Plain");
                         });

// 0x89 is a final ping frame with payload "x", and the answer must be a masked pong (opcode 10)
// that echoes the same payload.
TEST_F(RawPeerTest, PingIsAnsweredWithMaskedPong) {
  connectThroughPeer();
  peer.send(frame(0x89, "x"));
  auto pong = nextClientFrame();
  EXPECT_EQ(pong.opcode, 10);
  EXPECT_TRUE(pong.masked);
  EXPECT_EQ(pong.payload, Bytes{'x'});
}

TEST_F(RawPeerTest, ProtocolFaultsAnswerWithCloseAndReportOnce) {
  struct Case {
    std::string name;
    Bytes sent;
    uint16_t closeCode;
    std::string description;
  };
  // A masked frame from the server and close code 1005, which may not be sent on the wire, are
  // both protocol errors answered with 1002; a valid close code such as 4001 is echoed back.
  for (const auto& c : std::vector<Case>{
           {"masked frame", Bytes{0x81, 0x81, 9, 9, 9, 9, 'a' ^ 9}, 1002,
            "masked and rsv data is not currently supported"},
           {"close 1005", RawPeer::frame(0x88, {0x03, 0xED}), 1002, ""},
           {"close 4001", RawPeer::frame(0x88, {0x0F, 0xA1, 'b', 'y', 'e'}), 4001, ""},
       }) {
    SCOPED_TRACE(c.name);
    RecordingDelegate recorder(loop);
    QvWebSocketLimits limits;
    limits.closeTimeoutMs = 300;  // the peer never closes: the client ends the link itself
    socket = makeSocket(peer.url(), nullptr, limits);
    socket->setDelegate(&recorder);
    socket->connect();
    ASSERT_TRUE(peer.handshake());
    peer.send(c.sent);
    auto close = nextClientFrame();
    EXPECT_EQ(close.opcode, 8);
    EXPECT_TRUE(close.masked);
    // The close payload is the code in big-endian order, for example 4001 gives {0x0F, 0xA1}.
    EXPECT_EQ(close.payload, (Bytes{static_cast<uint8_t>(c.closeCode >> 8),
                                    static_cast<uint8_t>(c.closeCode & 0xFF)}));
    EXPECT_FALSE(peer.readFrame().has_value());  // no second close, then the end
    ASSERT_TRUE(waitUntil([&] { return !socket->isCreated(); }));
    flushCallbacks();
    auto reports = recorder.ofKind(Kind::disconnected);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].error);
    // The reported code is the one the client sent back, not necessarily the one it received.
    EXPECT_EQ(reports[0].error->code, c.closeCode);
    if (!c.description.empty()) {
      EXPECT_EQ(reports[0].error->description, c.description);
    }
    EXPECT_EQ(recorder.count(Kind::text), 0u);
    // Each case ends its peer connection and its socket before recorder leaves scope, so the next
    // case starts with the peer free.
    peer.closeConnection();
    socket.reset();
  }
}

// disconnect, a write, and a second disconnect must yield exactly one close frame with code 1000
// (bytes 0x03, 0xE8) and no text frame.
TEST_F(RawPeerTest, NoFrameAfterTheClientsClose) {
  QvWebSocketLimits limits;
  limits.closeTimeoutMs = 300;
  socket = makeSocket(peer.url(), nullptr, limits);
  socket->connect();
  ASSERT_TRUE(peer.handshake());
  ASSERT_TRUE(delegate.waitFor(Kind::connected));
  socket->disconnect();
  socket->writeString("too late");
  socket->disconnect();
  auto close = nextClientFrame();
  EXPECT_EQ(close.opcode, 8);
  EXPECT_EQ(close.payload, (Bytes{0x03, 0xE8}));
  // The peer answers the close with code 1000, which completes the closing handshake.
  peer.send(frame(0x88, "\x03\xE8"));
  EXPECT_FALSE(peer.readFrame().has_value());  // nothing but the end follows the close
  settle();
  auto reports = delegate.ofKind(Kind::disconnected);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].error->code, 1000);
}

// The peer reads the close but never answers it, so after 100 ms the client must end the
// connection itself.
TEST_F(RawPeerTest, ServerThatNeverAnswersCloseIsDroppedAfterTheTimeout) {
  QvWebSocketLimits limits;
  limits.closeTimeoutMs = 100;
  socket = makeSocket(peer.url(), nullptr, limits);
  socket->connect();
  ASSERT_TRUE(peer.handshake());
  ASSERT_TRUE(delegate.waitFor(Kind::connected));
  socket->disconnect();
  EXPECT_EQ(nextClientFrame().opcode, 8);
  EXPECT_TRUE(peer.waitForClientEnd());
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
}

// A large frame that comes in pieces is read once the rest is there, not piece by piece (each
// read is a wake-up of the connection thread); a server that then owes bytes it never sends
// still cannot hold the close.
TEST_F(RawPeerTest, TheRestOfALargeFrameIsAwaitedWholeAndAServerOwingBytesCannotHoldTheClose) {
  // Every recv passes through this wrapper, which counts the calls.
  auto reads = std::make_shared<std::atomic<unsigned>>(0);
  auto calls = platform::SocketCalls::system();
  calls.recv = [recv = calls.recv, reads](int fd, void* data, std::size_t size, int flags) {
    ++*reads;
    return recv(fd, data, size, flags);
  };
  platform::LinuxStreamConnector counting({}, calls);
  QvWebSocketLimits limits;
  limits.closeTimeoutMs = 200;
  socket = makeSocket(peer.url(), &counting, limits);
  socket->connect();
  ASSERT_TRUE(peer.handshake());
  ASSERT_TRUE(delegate.waitFor(Kind::connected));

  // 16 pieces of 64 KiB make a 1 MiB payload, which needs the 64-bit length form.
  constexpr std::size_t kPiece = 64 * 1024;
  constexpr std::size_t kPieces = 16;
  Bytes payload(kPiece * kPieces);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  const Bytes whole = RawPeer::frame(0x82, payload);
  const std::size_t headerSize = whole.size() - payload.size();
  const unsigned before = *reads;
  for (std::size_t at = 0; at < whole.size();) {
    // The first piece is the header plus 64 KiB and each later piece is 64 KiB; the 5 ms pauses
    // let the client wake up between pieces.
    const std::size_t end = std::min(whole.size(), (at == 0 ? headerSize : at) + kPiece);
    peer.send(Bytes(whole.begin() + static_cast<std::ptrdiff_t>(at),
                    whole.begin() + static_cast<std::ptrdiff_t>(end)));
    at = end;
    if (at < whole.size()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(delegate.waitFor(Kind::data));
  EXPECT_EQ(delegate.ofKind(Kind::data).front().data, payload);
  // Sixteen pieces must take no more than 8 recv calls, which shows the client waits for the rest
  // of the frame rather than reading each piece.
  EXPECT_LE(*reads - before, kPieces / 2) << "a read for each piece of the frame";

  // A frame announced at 1 MiB of which 100 KiB ever come: the client waits for the rest, and
  // its close still ends the connection when the server does not answer.
  const Bytes lying = RawPeer::frame(0x82, Bytes(1024 * 1024, 1));
  // Only the first 100 KiB of a frame that announces 1 MiB are sent; the peer never sends the
  // rest.
  peer.send(Bytes(lying.begin(), lying.begin() + 100 * 1024));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The close has to go out and the connection has to end within the 200 ms timeout even though
  // the client is still owed frame bytes.
  socket->disconnect();
  EXPECT_EQ(nextClientFrame().opcode, 8);
  EXPECT_TRUE(peer.waitForClientEnd());
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
}

// The upgrade head never arrives, so after the 200 ms handshake limit the error carries status 0.
TEST_F(RawPeerTest, ServerThatNeverAnswersTheUpgradeIsDroppedAfterTheTimeout) {
  QvWebSocketLimits limits;
  limits.handshakeTimeoutMs = 200;
  socket = makeSocket(peer.url(), nullptr, limits);
  socket->connect();
  ASSERT_TRUE(peer.accept());
  ASSERT_FALSE(peer.readRequestHead().empty());
  // The peer says nothing more and keeps the connection open.
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  auto error = delegate.disconnectError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->description, "Invalid HTTP upgrade");
  EXPECT_EQ(error->userInfo.at("HTTPResponseStatusCode"), 0);
  // The client closes its end of the connection itself rather than waiting for the peer.
  EXPECT_TRUE(peer.waitForClientEnd());
  settle();
}

// Every ping wants a pong; a peer that never reads them must not make the client queue them
// without end.
TEST_F(RawPeerTest, PingFloodFromAPeerThatNeverReadsEndsTheConnection) {
  // Pings are sent until 64 MiB (64 << 20 bytes) have gone out or a disconnect is seen, whichever
  // comes first; the peer never reads the pongs.
  connectThroughPeer();
  const std::size_t sent = peer.floodPings(std::size_t{64} << 20,
                                           [&] { return delegate.count(Kind::disconnected) > 0; });
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected)) << sent << " bytes of pings";
  auto error = delegate.disconnectError();
  ASSERT_TRUE(error);
  EXPECT_NE(error->description.find("write queue full"), std::string::npos) << error->description;
  EXPECT_FALSE(socket->isConnected());
  settle();
}

// The callback queue is busy while the server keeps sending: the messages waiting for it are
// bounded, and the server is told why the connection ends.
TEST_F(RawPeerTest, MessagesFasterThanTheQueueTakesThemEndTheConnection) {
  QvWebSocketLimits limits;
  // Text waiting for the delegate may total at most 64 KiB, while the burst below holds 512
  // messages of 1000 bytes.
  limits.maxPendingCallbackBytes = 64 * 1024;
  socket = makeSocket(peer.url(), nullptr, limits);
  socket->connect();
  ASSERT_TRUE(peer.handshake());
  ASSERT_TRUE(delegate.waitFor(Kind::connected));
  std::promise<void> unblock;
  // The loop stays blocked until the close frame has been read, so the messages pile up.
  loop.post([future = unblock.get_future().share()] { future.wait(); });
  const Bytes message = frame(0x81, std::string(1000, 'm'));
  Bytes burst;
  for (int i = 0; i < 512; ++i) burst = burst + message;
  peer.send(burst);
  const auto close = peer.readFrame();
  // The loop is released before any assertion, so a failure does not leave it blocked.
  unblock.set_value();
  ASSERT_TRUE(close.has_value());
  EXPECT_EQ(close->opcode, 8);
  // Bytes 0x03, 0xF0 give close code 1008, the same code the delegate must report.
  EXPECT_EQ(close->payload, (Bytes{0x03, 0xF0}));
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  EXPECT_EQ(delegate.disconnectError()->code, 1008);
  // Only part of the burst may reach the delegate before the connection ends.
  EXPECT_LE(delegate.count(Kind::text), 64u);
  peer.closeConnection();
  settle();
}

TEST_F(RawPeerTest, ServerVanishingMidMessageIsReportedOnce) {
  // One case closes the connection with an orderly end and the other resets it, each in the middle
  // of a frame.
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    RecordingDelegate recorder(loop);
    socket = makeSocket(peer.url());
    socket->setDelegate(&recorder);
    socket->connect();
    ASSERT_TRUE(peer.handshake());
    ASSERT_TRUE(recorder.waitFor(Kind::connected));
    // A 1000-byte binary message of which 10 bytes arrive.
    Bytes head{0x82, 126, 0x03, 0xE8};
    peer.send(head + Bytes(10, 7));
    reset ? peer.resetConnection() : peer.closeConnection();
    ASSERT_TRUE(recorder.waitFor(Kind::disconnected));
    settle();
    // A write after the end must neither reach anything nor cause a second report.
    socket->writeString("dropped");
    EXPECT_EQ(recorder.count(Kind::disconnected), 1u);
    EXPECT_EQ(recorder.count(Kind::data), 0u);
    auto error = recorder.disconnectError();
    if (reset) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain, "posix");
      EXPECT_EQ(error->code, ECONNRESET);
    } else {
      // An orderly close in the middle of a message ends the connection with no error.
      EXPECT_FALSE(error);
    }
    socket.reset();
  }
}

TEST_F(RawPeerTest, FailedWriteTearsDownWithTheStreamError) {
  auto calls = platform::SocketCalls::system();
  auto failing = std::make_shared<std::atomic<bool>>(false);
  auto send = calls.send;
  // Sends work until failing is set after the upgrade, then fail with EPIPE.
  calls.send = [send, failing](int fd, const void* data, std::size_t size) -> ssize_t {
    if (*failing) {
      errno = EPIPE;
      return -1;
    }
    return send(fd, data, size);
  };
  platform::LinuxStreamConnector broken({}, calls);
  connectThroughPeer({}, &broken);
  *failing = true;
  socket->writeString("never arrives");
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  auto error = delegate.disconnectError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, "posix");
  EXPECT_EQ(error->code, EPIPE);
  EXPECT_FALSE(socket->isConnected());
}

TEST_F(RawPeerTest, RefusedConnectionIsReported) {
  // The port comes from a peer that is already destroyed, so the test relies on nothing listening
  // there when the connection is refused.
  uint16_t closedPort = 0;
  {
    RawPeer gone;
    closedPort = gone.port();
  }
  socket = makeSocket("ws://127.0.0.1:" + std::to_string(closedPort) + "/");
  socket->connect();
  ASSERT_TRUE(delegate.waitFor(Kind::disconnected));
  auto error = delegate.disconnectError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ECONNREFUSED);
}

TEST_F(RawPeerTest, DestroyingTheSocketMidConnectionReportsNothing) {
  socket = makeSocket(peer.url());
  socket->connect();
  ASSERT_TRUE(peer.accept());
  ASSERT_FALSE(peer.readRequestHead().empty());
  // The socket must end quietly: the delegate gets no event, and the peer sees the connection
  // closed.
  socket.reset();  // the connection thread is blocked reading the head
  flushCallbacks();
  EXPECT_TRUE(delegate.events().empty());
  EXPECT_TRUE(peer.waitForClientEnd());
}

// The queues come from what the socket is given, never from the program's globals.
TEST_F(RawPeerTest, CallbacksGoToTheGivenQueueAndThreadsComeFromTheFactory) {
  platform::StdLoop mainLoop;
  mainLoop.start();
  platform::StdLoop globalLoop;  // a main loop installed for the program must not be used
  globalLoop.start();
  core::ScopedCoreServices services({nullptr, &globalLoop, nullptr});
  struct CountingFactory final : platform::QueueFactory {
    // Records every label it is asked for, so the test can check which serial queues the socket
    // made.
    std::shared_ptr<platform::Loop> makeSerialQueue(const std::string& label) override {
      std::lock_guard lock(mutex);
      labels.insert(label);
      return inner.makeSerialQueue(label);
    }
    platform::StdQueueFactory inner;
    std::mutex mutex;
    std::set<std::string> labels;
  } queues;
  RecordingDelegate onMain(mainLoop);
  socket =
      std::make_unique<QvWebSocket>(peer.url(), std::vector<std::string>{},
                                    QvWebSocket::Services{connector, random, &mainLoop, &queues});
  socket->setDelegate(&onMain);
  socket->connect();
  ASSERT_TRUE(peer.handshake(frame(0x81, "hi")));
  ASSERT_TRUE(onMain.waitFor(Kind::text));
  // Every event was delivered on mainLoop, the queue given to the socket.
  for (const auto& event : onMain.events()) EXPECT_TRUE(event.onQueue);
  socket.reset();
  // Exactly two queues were requested, both with the given labels, and both through the factory.
  EXPECT_EQ(queues.labels,
            (std::set<std::string>{"com.quorvel.websocket", "com.quorvel.websocket.write"}));
}

// The usual owner pattern: forget the socket as soon as it reports the end.
class ForgettingDelegate final : public QvWebSocketDelegate {
 public:
  explicit ForgettingDelegate(std::unique_ptr<QvWebSocket>& owned) : owned_(owned) {}
  void websocketDidDisconnect(QvWebSocket& socket,
                              const std::optional<QvWebSocketError>&) override {
    // The pointer is reset only when the report comes from the socket it holds, so the socket is
    // destroyed inside its own callback.
    if (owned_.get() == &socket) owned_.reset();
    forgotten = true;
  }
  std::atomic<bool> forgotten{false};

 private:
  std::unique_ptr<QvWebSocket>& owned_;
};

// The peer sends "a", then a close with code 1000, then a text after the close, which must not be
// delivered.
TEST_F(RawPeerTest, DelegateMayDestroyTheSocketInItsCallback) {
  std::unique_ptr<QvWebSocket> owned = makeSocket(peer.url());
  ForgettingDelegate forgetting(owned);
  owned->setDelegate(&forgetting);
  owned->connect();
  ASSERT_TRUE(peer.handshake(frame(0x81, "a") + RawPeer::frame(0x88, {0x03, 0xE8}) +
                             frame(0x81, "ignored")));
  ASSERT_TRUE(waitUntil([&] { return forgetting.forgotten.load(); }));
  flushCallbacks();
  // The socket destroyed inside its own callback must still close its connection to the peer.
  EXPECT_TRUE(peer.waitForClientEnd());  // the destroyed socket closed its connection
}
