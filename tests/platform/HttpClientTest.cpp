/*
 * Runs CurlHttpClient against a Python peer script started as a child process, and checks what the
 * peer received along with the error, status and body that came back. Each test hands its requests
 * a StdLoop and waits on a promise that the completion callback fulfils, never longer than kLimit.
 * A client that stops calling back therefore fails the test instead of hanging it. The TLS tests
 * start their own peers with certificates from TestCertificates, and the download fixture adds a
 * temporary folder so a test can see which files a download leaves. The proxy tests change
 * process-wide proxy environment variables.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "ChildServer.h"
#include "TempDir.h"
#include "ThreadWakeUps.h"
#include "net/TestCertificates.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/std/StdLoop.h"

using platform::CurlHttpClient;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using testsupport::ChildServer;

namespace {

// Upper bound for every wait on a completion in this file.
constexpr auto kLimit = std::chrono::seconds(30);

// Extra arguments such as --cert and --key make the peer serve TLS. A peer that failed to start
// reports port() 0, which every caller asserts on before sending.
ChildServer startPeer(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv{TESSALY_TEST_PYTHON, TESSALY_HTTP_PEER_SCRIPT};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return ChildServer(argv);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // The peer is built in the initialiser list so SetUp can check its port. The loop is started
  // here, before any test body runs, because every send in this fixture is given this loop.
  HttpClientTest() : peer(startPeer()) { loop.start(); }

  // ASSERT in SetUp ends the test before the body runs, so no request goes to port 0.
  void SetUp() override { ASSERT_NE(peer.port(), 0) << peer.startError(); }

  // Blocks until the callback fires or kLimit passes. On timeout it records a failure and returns
  // a default HttpResponse, so later checks in the test fail on default values rather than waiting
  // again.
  HttpResponse exchange(HttpRequest request, CurlHttpClient& with) {
    std::promise<HttpResponse> done;
    auto answer = done.get_future();
    with.send(std::move(request), loop, [&done](HttpResponse r) { done.set_value(std::move(r)); });
    if (answer.wait_for(kLimit) != std::future_status::ready) {
      ADD_FAILURE() << "no completion";
      return {};
    }
    return answer.get();
  }
  HttpResponse exchange(HttpRequest request) { return exchange(std::move(request), client); }
  // Plain GET on the peer; every other field keeps HttpRequest's default.
  HttpResponse get(const std::string& path) { return exchange({.url = peer.url("http", path)}); }

  ChildServer peer;
  platform::StdLoop loop;
  CurlHttpClient client;
};

TEST_F(HttpClientTest, PostCarriesMethodHeadersAndBodyAsGiven) {
  HttpRequest request{.method = "POST", .url = peer.url("http", "/echo")};
  // X-Bad carries a CR LF inside its value, which could smuggle an extra X-Evil header line.
  request.headers = {
      {"Accept", "application/json"}, {"X-Tessaly", "yes"}, {"X-Bad", "a\r\nX-Evil: 1"}};
  // Built with an explicit length of 11 so the embedded NUL is kept: "a=1&b=%20" is 9 bytes, then
  // the NUL and "z". A char-pointer constructor would stop at the NUL after 9 bytes.
  request.body = std::string("a=1&b=%20\0z", 11);
  HttpResponse response = exchange(request);
  ASSERT_TRUE(response.ok()) << response.errorText;
  auto echo = nlohmann::json::parse(response.body);
  EXPECT_EQ(echo["method"], "POST");
  // Compared byte for byte, so the client must neither truncate at the NUL nor decode %20.
  EXPECT_EQ(echo["body"], request.body);
  EXPECT_EQ(echo["headers"]["accept"], "application/json");
  EXPECT_EQ(echo["headers"]["x-tessaly"], "yes");
  // A header carrying a line break is left out, not split into two.
  EXPECT_FALSE(echo["headers"].contains("x-evil"));
  // Neither header name may reach the peer: the whole header is dropped.
  EXPECT_FALSE(echo["headers"].contains("x-bad"));
}

using testsupport::threadWakeUps;

TEST_F(HttpClientTest, AnIdleClientsThreadSleepsUntilARequestComes) {
  // The first exchange makes the worker thread named tessaly-http exist, so there is something to
  // watch.
  EXPECT_EQ(get("/status?code=200").status, 200);
  // Settled: the thread has gone back to sleep after the exchange (and named itself).
  std::vector<long> before;
  // Polls up to 100 times, 100 ms apart, which is about 10 s. It stops once exactly one
  // tessaly-http thread exists and its wake-up counts stay the same across a 100 ms pause.
  for (int i = 0; i < 100; ++i) {
    before = threadWakeUps("tessaly-http");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (before.size() == 1 && threadWakeUps("tessaly-http") == before) break;
  }
  ASSERT_EQ(before.size(), 1u);
  // Long enough for any periodic tick (it was 1 s) to show; nothing wakes a sleeping thread
  // on a loaded machine either.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // After 2.5 s of idleness the counts must still match the settled sample.
  EXPECT_EQ(threadWakeUps("tessaly-http"), before);
  const HttpResponse again = get("/status?code=200");
  EXPECT_EQ(again.status, 200) << "a request still wakes it: " << again.errorText;
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerNotATransportFailure) {
  HttpResponse response = get("/status?code=500");
  // A 500 is a received answer: error stays None, and ok() is false only because of the status.
  EXPECT_EQ(response.error, HttpError::None);
  EXPECT_EQ(response.status, 500);
  EXPECT_FALSE(response.ok());
  EXPECT_EQ(response.body, "status page");
}

TEST_F(HttpClientTest, IdleConnectionsAreGivenUp) {
  // Both peer paths must end as Timeout under a 1000 ms idle limit.
  for (const char* path : {"/stall", "/silent"}) {
    SCOPED_TRACE(path);
    HttpResponse response = exchange({.url = peer.url("http", path), .idleTimeoutMs = 1000});
    EXPECT_EQ(response.error, HttpError::Timeout) << response.errorText;
  }
}

TEST_F(HttpClientTest, SlowButSteadyAnswerIsNotCutOff) {
  // 8 bytes, one every 400 ms: more than three times the idle limit in total.
  HttpResponse response =
      exchange({.url = peer.url("http", "/trickle?n=8&ms=400"), .idleTimeoutMs = 1000});
  // Eight bytes 400 ms apart take about 3.2 s in total, yet no single gap reaches 1000 ms. This
  // shows the limit is measured between bytes, not over the whole exchange.
  ASSERT_TRUE(response.ok()) << response.errorText;
  EXPECT_EQ(response.body, "tttttttt");
}

// With a cap of 1000 bytes, n=1000 must pass with a full 1000-byte body, so the cap is inclusive,
// and n=1001 must fail. /unsized with 5000 bytes must also fail, which covers the unannounced
// length.
TEST_F(HttpClientTest, SizeCapActsOnAnnouncedAndUnannouncedLengths) {
  struct Case {
    const char* path;
    HttpError expected;
  } cases[] = {
      {"/bytes?n=1000", HttpError::None},
      {"/bytes?n=1001", HttpError::TooLarge},
      {"/unsized?n=5000", HttpError::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpResponse response = exchange({.url = peer.url("http", c.path), .maxResponseBytes = 1000});
    EXPECT_EQ(response.error, c.expected) << response.errorText;
    if (c.expected == HttpError::None) {
      EXPECT_EQ(response.body.size(), 1000u);
    }
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinTheLimit) {
  HttpResponse followed = get("/redirect?to=/echo");
  ASSERT_TRUE(followed.ok()) << followed.errorText;
  // effectiveUrl reports where the answer finally came from, not the URL that was asked for.
  EXPECT_EQ(followed.effectiveUrl, peer.url("http", "/echo"));

  // A redirect loop is expected to give up as a transport error, not as a status.
  EXPECT_EQ(get("/loop").error, HttpError::Transport);

  // With maxRedirects 0 the 302 itself comes back as an ordinary answer with error None.
  HttpResponse notFollowed =
      exchange({.url = peer.url("http", "/redirect?to=/echo"), .maxRedirects = 0});
  EXPECT_EQ(notFollowed.error, HttpError::None);
  EXPECT_EQ(notFollowed.status, 302);
}

TEST_F(HttpClientTest, ServerClosingMidBodyIsATransportError) {
  HttpResponse response = get("/cut?n=1000");
  EXPECT_EQ(response.error, HttpError::Transport) << response.errorText;
}

// The zero-initialised address has port 0, so bind lets the kernel pick a free port, getsockname
// reads which one, and close frees it again. A connection to that port is then expected to be
// refused.
TEST_F(HttpClientTest, RefusedConnectionIsAConnectError) {
  // A port that was just free: bound, then closed.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  HttpResponse response =
      exchange({.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"});
  EXPECT_EQ(response.error, HttpError::Connect) << response.errorText;
}

TEST_F(HttpClientTest, CancelledExchangeNeverCompletes) {
  std::atomic<bool> called{false};
  platform::HttpRequestHandle handle =
      client.send({.url = peer.url("http", "/silent")}, loop, [&](HttpResponse) { called = true; });
  std::promise<void> cancelled;
  // The cancel is posted so it runs on the loop thread. The wait that follows makes sure it has
  // run before the test goes on.
  loop.post([&] {
    handle.cancel();
    cancelled.set_value();
  });
  cancelled.get_future().wait();
  // A later exchange completes; the cancelled one still has not.
  EXPECT_TRUE(get("/bytes?n=10").ok());
  EXPECT_FALSE(called.load());
}

TEST_F(HttpClientTest, ProxyVariablesAreHonoured) {
  // Only the proxy can reach this name.
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(peer.port())).c_str(), 1);
  HttpResponse viaProxy = exchange({.url = "http://tessaly.invalid/echo"});
  ASSERT_TRUE(viaProxy.ok()) << viaProxy.errorText;
  // The peer's absolute flag is expected true through a proxy and false on a direct request.
  EXPECT_TRUE(nlohmann::json::parse(viaProxy.body)["absolute"]);

  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("no_proxy", "127.0.0.1", 1);
  HttpResponse direct = get("/echo");
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  ASSERT_TRUE(direct.ok()) << direct.errorText;
  EXPECT_FALSE(nlohmann::json::parse(direct.body)["absolute"]);
}

TEST(HttpClientTlsTest, HttpsGoesThroughTheHttpsProxy) {
  TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  // The target serves TLS, while the proxy is a plain peer that has to tunnel.
  ChildServer target =
      startPeer({"--cert", certs.certFile("localhost"), "--key", certs.keyFile("localhost")});
  ChildServer proxy = startPeer();
  ASSERT_NE(target.port(), 0) << target.startError();
  ASSERT_NE(proxy.port(), 0) << proxy.startError();
  platform::StdLoop loop;
  loop.start();
  // The client trusts only the CA file given here, so the target's localhost certificate verifies.
  CurlHttpClient client(CurlHttpClient::Options{certs.caFile()});
  auto fetch = [&](const std::string& url) {
    std::promise<HttpResponse> done;
    client.send({.url = url}, loop, [&](HttpResponse r) { done.set_value(std::move(r)); });
    auto answer = done.get_future();
    EXPECT_EQ(answer.wait_for(kLimit), std::future_status::ready);
    return answer.get();
  };
  ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  HttpResponse viaProxy =
      fetch("https://localhost:" + std::to_string(target.port()) + "/bytes?n=5");
  ::unsetenv("https_proxy");
  EXPECT_TRUE(viaProxy.ok()) << viaProxy.errorText;
  // The proxy's /tunnels count must read exactly 1, so the HTTPS fetch really went through it.
  EXPECT_EQ(fetch(proxy.url("http", "/tunnels")).body, "1");
}

TEST(HttpClientTlsTest, RedirectNeverLeavesTls) {
  TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  ChildServer secure =
      startPeer({"--cert", certs.certFile("localhost"), "--key", certs.keyFile("localhost")});
  ChildServer plain = startPeer();
  ASSERT_NE(secure.port(), 0) << secure.startError();
  ASSERT_NE(plain.port(), 0) << plain.startError();
  platform::StdLoop loop;
  loop.start();
  CurlHttpClient client(CurlHttpClient::Options{certs.caFile()});
  const std::string base = "https://localhost:" + std::to_string(secure.port());
  struct Case {
    std::string to;
    bool ok;
  } cases[] = {
      {"/echo", true},
      {plain.url("http", "/echo"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    std::promise<HttpResponse> done;
    client.send({.url = base + "/redirect?to=" + c.to}, loop,
                [&](HttpResponse r) { done.set_value(std::move(r)); });
    auto answer = done.get_future();
    ASSERT_EQ(answer.wait_for(kLimit), std::future_status::ready);
    HttpResponse response = answer.get();
    EXPECT_EQ(response.ok(), c.ok) << response.errorText;
  }
}

TEST(HttpClientTlsTest, CertificateAndHostNameAreVerified) {
  TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  struct Case {
    const char* cert;
    bool trustTestCa;
    HttpError expected;
  } cases[] = {
      {"localhost", true, HttpError::None},
      {"localhost", false, HttpError::Tls},  // system store: the test CA is unknown
      {"other", true, HttpError::Tls},       // trusted CA, wrong host name
  };
  platform::StdLoop loop;
  loop.start();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + (c.trustTestCa ? " trusted" : " untrusted"));
    ChildServer peer =
        startPeer({"--cert", certs.certFile(c.cert), "--key", certs.keyFile(c.cert)});
    ASSERT_NE(peer.port(), 0) << peer.startError();
    // An empty CA path means the system store, which does not know the test CA.
    CurlHttpClient client(CurlHttpClient::Options{c.trustTestCa ? certs.caFile() : ""});
    std::promise<HttpResponse> done;
    client.send({.url = "https://localhost:" + std::to_string(peer.port()) + "/bytes?n=5"}, loop,
                [&](HttpResponse r) { done.set_value(std::move(r)); });
    auto answer = done.get_future();
    ASSERT_EQ(answer.wait_for(kLimit), std::future_status::ready);
    HttpResponse response = answer.get();
    EXPECT_EQ(response.error, c.expected) << response.errorText;
  }
}

class HttpDownloadTest : public HttpClientTest {
 protected:
  struct Result {
    HttpResponse response;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
  };

  Result download(const std::string& path, const std::string& destination) {
    Result result;
    std::promise<void> done;
    // A cap of 1 << 24, that is 16,777,216 bytes, is far above the 300000-byte body.
    client.download(
        {.url = peer.url("http", path), .idleTimeoutMs = 1000, .maxResponseBytes = 1 << 24},
        destination, loop,
        [&](uint64_t got, uint64_t total) { result.progress.emplace_back(got, total); },
        [&](HttpResponse r) {
          result.response = std::move(r);
          done.set_value();
        });
    EXPECT_EQ(done.get_future().wait_for(kLimit), std::future_status::ready);
    return result;
  }

  // Lists every name in the folder, so a leftover temporary file shows up next to or instead of
  // model.bin.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testsupport::TempDir dir;
};

TEST_F(HttpDownloadTest, WholeBodyLandsAtTheDestinationWithProgress) {
  const std::string destination = dir.file("model.bin");
  Result result = download("/bytes?n=300000", destination);
  ASSERT_TRUE(result.response.ok()) << result.response.errorText;
  EXPECT_EQ(files(), std::vector<std::string>{"model.bin"});
  std::ifstream in(destination, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(content.size(), 300000u);
  // The peer's bytes follow i % 251, so the last byte must be 299999 % 251, which is 54.
  EXPECT_EQ(static_cast<uint8_t>(content[299999]), 299999 % 251);
  ASSERT_FALSE(result.progress.empty());
  // The last progress report must be the complete pair (300000, 300000), and each earlier report
  // must be strictly below the next.
  EXPECT_EQ(result.progress.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));
  for (std::size_t i = 1; i < result.progress.size(); ++i) {
    EXPECT_GT(result.progress[i].first, result.progress[i - 1].first);
  }
}

TEST_F(HttpDownloadTest, FailedDownloadLeavesNothingAndKeepsTheOldFile) {
  const std::string destination = dir.file("model.bin");
  std::ofstream(destination) << "previous";
  // A cut body, an error status and an idle timeout each have to leave the old file untouched and
  // no other file behind.
  for (const char* path : {"/cut?n=200000", "/status?code=404", "/stall"}) {
    SCOPED_TRACE(path);
    Result result = download(path, destination);
    EXPECT_FALSE(result.response.ok());
    EXPECT_EQ(files(), std::vector<std::string>{"model.bin"});
    std::ifstream in(destination);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "previous");
  }
}

TEST_F(HttpDownloadTest, CancelledDownloadLeavesNothing) {
  std::promise<void> started;
  std::once_flag once;
  std::atomic<bool> completed{false};
  // An idle limit of 20000 ms keeps /stall from timing out before the cancel. call_once fulfils
  // started on the first progress report only, since a promise can be set just once.
  platform::HttpRequestHandle handle = client.download(
      {.url = peer.url("http", "/stall"), .idleTimeoutMs = 20000}, dir.file("model.bin"), loop,
      [&](uint64_t, uint64_t) { std::call_once(once, [&] { started.set_value(); }); },
      [&](HttpResponse) { completed = true; });
  ASSERT_EQ(started.get_future().wait_for(kLimit), std::future_status::ready);
  EXPECT_FALSE(files().empty());  // the temporary file is there while it runs
  std::promise<void> cancelled;
  loop.post([&] {
    handle.cancel();
    cancelled.set_value();
  });
  cancelled.get_future().wait();
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  // Temporary files may be removed after the cancel returns, so the loop polls every 20 ms up to
  // kLimit.
  while (!files().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(completed.load());
}

}  // namespace
