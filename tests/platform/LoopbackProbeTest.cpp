// The loopback probe on real sockets: refused only where the kernel said so at once, never a
// guess that would stop the link from finding a listening application.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/LoopbackProbe.h"

namespace {

// A bound TCP socket on 127.0.0.1, listening or not; its port.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (listening) ::listen(fd_, 4);
  }
  ~LoopbackPort() { ::close(fd_); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

struct ProbeCase {
  const char* name;
  const char* host;
  bool listening;
  bool refused;
};

class LoopbackProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(LoopbackProbeTest, RefusedOnlyWhenNobodyListensOnALoopbackLiteral) {
  // Bound but not listening: the port stays ours, so no other program can take it meanwhile.
  LoopbackPort port(GetParam().listening);
  ASSERT_NE(port.port(), 0);
  EXPECT_EQ(platform::loopbackRefuses({GetParam().host, port.port(), false}), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackProbeTest,
    testing::Values(ProbeCase{"NobodyListens", "127.0.0.1", false, true},
                    ProbeCase{"AnApplicationListens", "127.0.0.1", true, false},
                    // Names would need a look-up, which may block: the caller connects instead.
                    ProbeCase{"HostName", "localhost", false, false},
                    ProbeCase{"NotLoopback", "192.0.2.1", false, false},
                    ProbeCase{"NotAnAddress", "", false, false}),
    [](const testing::TestParamInfo<ProbeCase>& p) { return std::string(p.param.name); });

TEST(LoopbackProbe, PortZeroIsNeverRefused) {
  EXPECT_FALSE(platform::loopbackRefuses({"127.0.0.1", 0, false}));
}

}  // namespace
