/*
 * Serves the simulated bench over a Unix stream socket. start binds and spawns an acceptor thread
 * that serves one client at a time: serve reads bytes, decodes HID wire messages and posts each to
 * the loop, where handle opens, writes to or closes devices. Device events from SimBench come back
 * on the loop as attached, removed and input, which send writes to the client under sendMutex_. A
 * lifetime token keeps posted tasks from touching the server after it is destroyed.
 */
#include "DevsimServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devsim {

using platform::HidWireMessage;

DevsimServer::DevsimServer(platform::Loop& loop, std::string socketPath, SimDevice::Trace trace)
    : SimBench(loop, std::move(trace)), path_(std::move(socketPath)) {}

DevsimServer::~DevsimServer() {
  stop();
}

bool DevsimServer::start() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL as well as the path.
  if (path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  // A leftover socket file at the path would make bind fail.
  unlink(path_.c_str());
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 1) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
  return true;
}

void DevsimServer::stop() {
  stopping_ = true;
  // stopping_ is set first, then shutting down the listening socket wakes the acceptor blocked in
  // accept4 and shutting down the client ends its recv, so the join can return.
  if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);
  {
    std::lock_guard lock(sendMutex_);  // serve() closes the client under this lock
    const int client = clientFd_.load();
    if (client >= 0) shutdown(client, SHUT_RDWR);
  }
  if (acceptor_.joinable()) acceptor_.join();
  // The socket file is removed only if start got as far as creating the socket.
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(path_.c_str());
  }
  listenFd_ = -1;
}

void DevsimServer::acceptLoop() {
  while (!stopping_) {
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // Interrupted calls are retried; any other error, including the one caused by stop, ends the
      // loop.
      if (errno == EINTR) continue;
      return;
    }
    serve(client);
  }
}

// One program at a time: it sees every plugged device attach, then talks until it hangs up.
void DevsimServer::serve(int client) {
  platform::LifetimeToken::Watch alive = alive_.watch();
  // Set before the announcement task is posted, because attached sends nothing while clientFd_ is
  // negative.
  clientFd_ = client;
  trace_("client connected");
  // Every posted task checks the watch because it may run after the server is gone.
  loop_.post([this, alive] {
    if (alive.expired()) return;
    for (SimDevice* device : pluggedDevices()) attached(*device);
  });
  platform::HidWireDecoder decoder;
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the client hung up; other errors end the session too.
    if (n <= 0) break;
    decoder.feed(buffer, static_cast<std::size_t>(n));
    while (auto message = decoder.next()) {
      loop_.post([this, alive, m = std::move(*message)] {
        if (!alive.expired()) handle(m);
      });
    }
    // A malformed stream cannot be resynchronized, so the client is dropped.
    if (!decoder.error().empty()) {
      trace_("bad message: " + decoder.error());
      break;
    }
  }
  {
    // Under the lock so a send in progress never writes to a closed or reused descriptor.
    std::lock_guard lock(sendMutex_);
    clientFd_ = -1;
    close(client);
  }
  trace_("client gone");
  // Closes every device this client opened and forgets the announcements, so the next client gets
  // fresh attach messages.
  loop_.post([this, alive] {
    if (alive.expired()) return;
    for (platform::HidHandle handle : opened_) {
      if (SimDevice* device = byHandle(handle)) device->closed();
    }
    opened_.clear();
    announced_.clear();
  });
}

void DevsimServer::handle(const HidWireMessage& message) {
  const platform::HidHandle handle = message.description.handle;
  SimDevice* device = byHandle(handle);
  switch (message.kind) {
    case HidWireMessage::open: {
      HidWireMessage reply;
      reply.kind = HidWireMessage::openReply;
      reply.description.handle = handle;
      bool plugged = false;
      // A handle of no known device gives a null device, which no plugged entry equals, so that
      // open is refused.
      for (SimDevice* d : pluggedDevices()) plugged = plugged || d == device;
      reply.ok = plugged;
      if (plugged) opened_.insert(handle);
      trace_(std::string(plugged ? "open " : "open refused ") + std::to_string(handle));
      send(reply);
      break;
    }
    case HidWireMessage::output:
      // Writes to a handle the client has not opened are dropped.
      if (device && opened_.count(handle))
        device->command(message.data.data(), message.data.size());
      break;
    case HidWireMessage::close:
      if (opened_.erase(handle) && device) {
        device->closed();
        trace_("close " + std::to_string(handle));
      }
      break;
    default:
      break;
  }
}

bool DevsimServer::send(const HidWireMessage& message) {
  const std::vector<uint8_t> bytes = message.encode();
  std::lock_guard lock(sendMutex_);
  const int fd = clientFd_.load();
  if (fd < 0) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a vanished client an error return instead of SIGPIPE; a partial send
    // continues from where it stopped.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void DevsimServer::attached(SimDevice& device) {
  // A plug racing the client's arrival would otherwise announce the device twice.
  if (clientFd_.load() < 0 || !announced_.insert(device.handle()).second) return;
  HidWireMessage message;
  message.kind = HidWireMessage::attach;
  message.description = device.settings().description;
  send(message);
}

void DevsimServer::removed(SimDevice& device) {
  // A remove is sent whether or not the device was announced; with no client, send just returns
  // false.
  opened_.erase(device.handle());
  announced_.erase(device.handle());
  HidWireMessage message;
  message.kind = HidWireMessage::remove;
  message.description.handle = device.handle();
  send(message);
}

void DevsimServer::input(SimDevice& device, const std::vector<uint8_t>& report) {
  if (!opened_.count(device.handle()) || report.empty()) return;
  HidWireMessage message;
  message.kind = HidWireMessage::input;
  message.description.handle = device.handle();
  // The first report byte serves as the report id.
  message.reportId = report[0];
  message.data = report;
  send(message);
}

}  // namespace devsim
