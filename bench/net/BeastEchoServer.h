#pragma once

#include <cstdint>
#include <thread>

// A WebSocket echo server on a loopback port, one thread per connection, built on Boost.Beast:
// an independent peer that both benchmarked clients talk to.
class BeastEchoServer {
 public:
  BeastEchoServer();
  uint16_t port() const { return port_; }

 private:
  void acceptLoop();

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;
};
