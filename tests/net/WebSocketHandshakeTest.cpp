// The upgrade request, the response check and the URL parts it is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MD5Util.h"
#include "net/WebSocketHandshake.h"
#include "net/WebSocketUrl.h"
#include "platform/SecureRandom.h"

namespace {

// Hands out 250, 251, ... 255, 0, 1, 2, ...: the first six bytes must be skipped to keep the
// letters uniform.
class CountingRandom final : public platform::SecureRandom {
 public:
  // Writes the counter into each byte and lets it wrap from 255 to 0, so each call carries on
  // where the last one stopped; it never reports failure.
  bool fill(uint8_t* data, std::size_t size) override {
    for (std::size_t i = 0; i < size; ++i) data[i] = next_++;
    return true;
  }

 private:
  // Starting at 250 means the first six bytes handed out are 250 to 255 and the seventh is 0.
  uint8_t next_ = 250;
};

class FailingRandom final : public platform::SecureRandom {
 public:
  // Reports failure without touching the buffer, to drive the failing path of makeKey.
  bool fill(uint8_t*, std::size_t) override { return false; }
};

// Builds a handshake from a URL the caller knows will parse, since the optional is dereferenced
// unchecked. The default key is the protocol's worked-example key, so responses carrying its
// accept value match.
WebSocketHandshake handshakeFor(const std::string& url, std::vector<std::string> protocols = {},
                                std::string key = "dGhlIHNhbXBsZSBub25jZQ==") {
  return WebSocketHandshake(*WebSocketUrl::parse(url), std::move(protocols), std::move(key));
}

// Wraps a status line and one extra header line in the Upgrade and Connection headers, then ends
// with the blank line that closes the head.
std::string response(const std::string& statusLine, const std::string& acceptLine) {
  return statusLine + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + acceptLine + "\r\n\r\n";
}

WebSocketHandshake::Status feedText(WebSocketHandshake& handshake, const std::string& text) {
  // Passes the string's bytes to feed unchanged and returns the handshake's state after them.
  return handshake.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

TEST(WebSocketHandshake, AcceptValueAndKey) {
  // The worked example of the protocol's definition.
  EXPECT_EQ(WebSocketHandshake::expectedAccept("dGhlIHNhbXBsZSBub25jZQ=="),
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  CountingRandom random;
  // With the counter, bytes 250 to 255 come first and are not used; the next sixteen, 0 to 15,
  // come out as the letters a to p, which the key carries base64-encoded.
  auto key = WebSocketHandshake::makeKey(random);
  ASSERT_TRUE(key);
  auto letters = MD5Util::base64Decode(*key);
  ASSERT_TRUE(letters);
  EXPECT_EQ(std::string(letters->begin(), letters->end()), "abcdefghijklmnop");
  FailingRandom failing;
  // A random source that fails yields an empty result instead of a key.
  EXPECT_FALSE(WebSocketHandshake::makeKey(failing));
}

TEST(WebSocketHandshake, RequestFieldsInOrder) {
  // Pins the exact bytes: the field order, protocols joined by a bare comma, and an Origin built
  // from scheme, host and explicit port with path / instead of the request target.
  auto handshake = handshakeFor("ws://example.com:8080/chat?room=1", {"a", "b"});
  EXPECT_EQ(handshake.request(),
            "GET /chat?room=1 HTTP/1.1\r\n"
            "Host: example.com:8080\r\n"
            "Sec-Websocket-Version: 13\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            "Sec-WebSocket-Protocol: a,b\r\n"
            "Origin: http://example.com:8080/\r\n"
            "\r\n");
}

TEST(WebSocketHandshake, HostAlwaysHasThePortOriginOnlyWhenExplicit) {
  struct Case {
    std::string url, host, origin;
  };
  // When the URL has no port, Host carries the default one: 80 for ws, 443 for wss or https.
  // Origin shows a port only if the URL wrote one. Upper-case schemes are accepted, an IPv6 host
  // keeps its brackets, and with no protocols the Sec-WebSocket-Protocol field is left out.
  for (const auto& c : std::vector<Case>{
           {"ws://h.test", "h.test:80", "http://h.test/"},
           {"wss://h.test/x", "h.test:443", "https://h.test/"},
           {"WSS://h.test:8443", "h.test:8443", "https://h.test:8443/"},
           {"https://h.test", "h.test:443", "https://h.test/"},
           {"ws://[::1]:9000/", "[::1]:9000", "http://[::1]:9000/"},
       }) {
    std::string request = handshakeFor(c.url).request();
    EXPECT_NE(request.find("\r\nHost: " + c.host + "\r\n"), std::string::npos) << c.url;
    EXPECT_NE(request.find("\r\nOrigin: " + c.origin + "\r\n"), std::string::npos) << c.url;
    EXPECT_EQ(request.find("Sec-WebSocket-Protocol"), std::string::npos);
  }
}

TEST(WebSocketHandshake, ResponseChecks) {
  const std::string good = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
  struct Case {
    std::string name, text;
    WebSocketHandshake::Status status;
    int code;
  };
  using S = WebSocketHandshake::Status;
  // Each case gives the status after the whole response and the code read from its status line. A
  // 200 is read but still rejected, and a wrong or absent accept value rejects a 101. A line that
  // is not HTTP leaves the code at 0. In the second case, substr(22) drops the 22-character name
  // prefix, so the lower-case name with extra spaces around the value must still match.
  for (const auto& c : std::vector<Case>{
           {"accepted", response("HTTP/1.1 101 Switching Protocols", good), S::accepted, 101},
           {"header name case",
            response("HTTP/1.1 101 OK", "sec-websocket-accept:  " + good.substr(22) + " "),
            S::accepted, 101},
           {"ok is no upgrade", response("HTTP/1.1 200 OK", good), S::rejected, 200},
           {"wrong accept",
            response("HTTP/1.1 101 OK", "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA="),
            S::rejected, 101},
           {"no accept", response("HTTP/1.1 101 OK", "X-Other: 1"), S::rejected, 101},
           {"not http", response("SSH-2.0-OpenSSH", good), S::rejected, 0},
       }) {
    // A fresh handshake for each case, since each one takes a single response.
    auto handshake = handshakeFor("ws://h.test/");
    EXPECT_EQ(feedText(handshake, c.text), c.status) << c.name;
    EXPECT_EQ(handshake.statusCode(), c.code) << c.name;
  }
}

TEST(WebSocketHandshake, HeadOverManyReadsKeepsTheBytesAfterIt) {
  std::string text = response("HTTP/1.1 101 Switching Protocols",
                              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") +
                     "\x81\x02hi";
  auto handshake = handshakeFor("ws://h.test/");
  // One byte per read up to the last byte of the head, which comes with the frame after it.
  for (std::size_t i = 0; i + 5 < text.size(); ++i) {
    // Every call before the last returns incomplete, so the end of the head can only be found by
    // carrying bytes across reads.
    ASSERT_EQ(feedText(handshake, text.substr(i, 1)), WebSocketHandshake::Status::incomplete) << i;
  }
  // The last five bytes are the head's final byte plus the four bytes after it. Those four must
  // come back through remainder instead of being consumed.
  EXPECT_EQ(feedText(handshake, text.substr(text.size() - 5)),
            WebSocketHandshake::Status::accepted);
  EXPECT_EQ(handshake.remainder(), (std::vector<uint8_t>{0x81, 0x02, 'h', 'i'}));
}

TEST(WebSocketHandshake, EndlessHeadIsRejected) {
  auto handshake = handshakeFor("ws://h.test/");
  std::string line = "HTTP/1.1 101 OK\r\n";
  std::string filler = "X-Filler: " + std::string(1000, 'f') + "\r\n";
  auto status = feedText(handshake, line);
  // Each filler line is 1012 bytes, so the status line and 40 fillers reach 40,497 bytes. The head
  // must be rejected before that, and the loop stops as soon as the status leaves incomplete.
  for (int i = 0; i < 40 && status == WebSocketHandshake::Status::incomplete; ++i) {
    status = feedText(handshake, filler);
  }
  EXPECT_EQ(status, WebSocketHandshake::Status::rejected);
  // The code stays 0 although the status line said 101: a head rejected this way yields no status
  // code.
  EXPECT_EQ(handshake.statusCode(), 0);
}

TEST(WebSocketUrl, Parts) {
  struct Case {
    std::string text;
    bool valid;
    std::string scheme, host;
    uint16_t port;
    std::string target;
  };
  // A URL without a path gets target /, and the query is kept while the fragment is dropped. An
  // IPv6 host is stored without brackets. Port 0, a port above 65535, an empty host, user info,
  // the ftp scheme and text with no scheme all fail to parse.
  for (const auto& c : std::vector<Case>{
           {"ws://127.0.0.1:23578", true, "ws", "127.0.0.1", 23578, "/"},
           {"wss://iat-api.example.com/v2/iat?a=1&b=2", true, "wss", "iat-api.example.com", 443,
            "/v2/iat?a=1&b=2"},
           {"ws://h.test?q=1#frag", true, "ws", "h.test", 80, "/?q=1"},
           {"ws://[::1]:8080/p", true, "ws", "::1", 8080, "/p"},
           {"ftp://h.test/", false, "", "", 0, ""},
           {"ws://h.test:0/", false, "", "", 0, ""},
           {"ws://h.test:70000/", false, "", "", 0, ""},
           {"ws://:80/", false, "", "", 0, ""},
           {"ws://user@h.test/", false, "", "", 0, ""},
           {"h.test/path", false, "", "", 0, ""},
       }) {
    auto url = WebSocketUrl::parse(c.text);
    ASSERT_EQ(url.has_value(), c.valid) << c.text;
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    // effectivePort fills in 443 for wss and 80 for ws when no port is written.
    EXPECT_EQ(url->effectivePort(), c.port);
    EXPECT_EQ(url->target, c.target);
  }
}
