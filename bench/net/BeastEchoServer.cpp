/*
 * Opens a listening TCP socket on loopback and lets the kernel pick the port, since sin_port stays
 * zero from value-initialisation; getsockname reads the chosen port back into port_. A detached
 * thread runs acceptLoop, which hands each accepted descriptor to its own detached thread running
 * echo. echo completes the WebSocket server handshake, then sends every message back with the same
 * text or binary flag until a read or write throws.
 */
#include "BeastEchoServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

void echo(int fd) {
  boost::asio::io_context io;
  try {
    tcp::socket raw(io, tcp::v4(), fd);
    raw.set_option(tcp::no_delay(true));
    websocket::stream<tcp::socket> ws(std::move(raw));
    ws.auto_fragment(false);
    ws.read_message_max(64 * 1024 * 1024);
    ws.accept();
    beast::flat_buffer buffer;
    for (;;) {
      ws.read(buffer);
      ws.text(ws.got_text());
      ws.write(buffer.data());
      // read appends to the buffer, so emptying it here keeps the next echo from carrying the
      // previous message as well.
      buffer.consume(buffer.size());
    }
  } catch (const std::exception&) {
    // The client went away: this connection is done.
  }
}

}  // namespace

BeastEchoServer::BeastEchoServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size);
  ::listen(listenFd_, 16);
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
  acceptor_.detach();  // serves until the benchmark program ends
}

void BeastEchoServer::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread(echo, fd).detach();
  }
}
