#include "platform/linux/SocketHidBackend.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace platform {

// An opened simulated device: writes go over the socket as output messages.
class SocketHidConnection final : public HidConnection {
 public:
  SocketHidConnection(SocketHidBackend& backend, HidHandle handle,
                      std::shared_ptr<SocketHidBackend::Delivery> delivery,
                      platform::LifetimeToken::Watch backendAlive)
      : backend_(backend),
        handle_(handle),
        delivery_(std::move(delivery)),
        backendAlive_(std::move(backendAlive)) {}
  ~SocketHidConnection() override { close(); }

  bool write(const uint8_t* report, std::size_t length) override {
    if (closed_ || backendAlive_.expired()) return false;
    HidWireMessage message;
    message.kind = HidWireMessage::output;
    message.description.handle = handle_;
    message.data.assign(report, report + length);
    return backend_.send(message);
  }
  void close() override {
    if (closed_.exchange(true)) return;
    delivery_->open = false;
    if (backendAlive_.expired()) return;
    HidWireMessage message;
    message.kind = HidWireMessage::close;
    message.description.handle = handle_;
    backend_.send(message);
  }

 private:
  SocketHidBackend& backend_;
  const HidHandle handle_;
  std::shared_ptr<SocketHidBackend::Delivery> delivery_;
  platform::LifetimeToken::Watch backendAlive_;
  std::atomic<bool> closed_{false};
};

SocketHidBackend::SocketHidBackend(Loop& mainLoop, std::string socketPath)
    : mainLoop_(mainLoop), path_(std::move(socketPath)) {}

SocketHidBackend::~SocketHidBackend() {
  stop();
}

bool SocketHidBackend::start(Listener& listener) {
  stop();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  listener_ = &listener;
  reader_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "hid-reader");
    readLoop();
  });
  return true;
}

void SocketHidBackend::stop() {
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  listener_ = nullptr;
}

bool SocketHidBackend::send(const HidWireMessage& message) {
  const std::vector<uint8_t> bytes = message.encode();
  std::lock_guard lock(writeMutex_);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n =
        ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd_, POLLOUT, 0};
      const int ready = ::poll(&entry, 1, kSendTimeoutMs);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
      // Writes come from the main loop: a simulator that stops reading must not hold it. It
      // counts as gone (the reader then sees the end and unplugs its devices).
      ::shutdown(fd_, SHUT_RDWR);
    }
    return false;
  }
  return true;
}

std::shared_ptr<HidConnection> SocketHidBackend::open(HidHandle handle, InputHandler handler,
                                                      InputFilter filter) {
  if (fd_ < 0) return nullptr;
  {
    std::lock_guard lock(openMutex_);
    openReplies_.erase(handle);
  }
  HidWireMessage request;
  request.kind = HidWireMessage::open;
  request.description.handle = handle;
  if (!send(request)) return nullptr;
  std::unique_lock lock(openMutex_);
  // Opens come from the main loop: once the simulator has let one go unanswered it is not waited
  // for again until it answers one, so many devices it never opens cannot hold the loop 2 s each.
  const auto wait = std::chrono::milliseconds(openUnanswered_ ? 0 : kOpenTimeoutMs);
  const bool replied =
      openReplied_.wait_for(lock, wait, [&] { return openReplies_.count(handle) > 0; });
  if (!replied) openUnanswered_ = true;
  if (!replied || !openReplies_[handle]) return nullptr;
  openReplies_.erase(handle);
  auto delivery = std::make_shared<Delivery>(Delivery{std::move(handler), true});
  deliveries_[handle] = delivery;
  {
    std::lock_guard filterLock(filterMutex_);
    if (filter) {
      filters_[handle] = std::move(filter);
    } else {
      filters_.erase(handle);
    }
  }
  return std::make_shared<SocketHidConnection>(*this, handle, delivery, alive_.watch());
}

void SocketHidBackend::readLoop() {
  HidWireDecoder decoder;
  platform::LifetimeToken::Watch alive = alive_.watch();
  uint8_t buffer[4096];
  for (;;) {
    // Waits in poll for input only: a reader blocked in recv is also woken each time the
    // simulator takes a report we wrote (the socket's write space), twice a heartbeat.
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, -1) < 0 && errno == EINTR) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    decoder.feed(buffer, static_cast<std::size_t>(n));
    while (auto message = decoder.next()) {
      if (message->kind == HidWireMessage::openReply) {
        std::lock_guard lock(openMutex_);
        openUnanswered_ = false;
        openReplies_[message->description.handle] = message->ok;
        openReplied_.notify_all();
        continue;
      }
      if (message->kind == HidWireMessage::input && filtered(*message)) continue;
      // A simulator that floods faster than the main loop handles loses what exceeds the bound;
      // a removal always goes through.
      if (message->kind != HidWireMessage::remove && posted_.load() >= kMaxPosted) continue;
      ++posted_;
      mainLoop_.post([this, alive, m = std::move(*message)] {
        if (alive.expired()) return;
        --posted_;
        handle(m);
      });
    }
    if (!decoder.error().empty()) break;
  }
  // The simulator is gone: its devices are as good as unplugged.
  mainLoop_.post([this, alive] {
    if (alive.expired()) return;
    const auto handles = std::move(attached_);
    attached_.clear();
    for (HidHandle handle : handles) {
      deliveries_.erase(handle);
      if (listener_) listener_->hidDeviceRemoved(handle);
    }
  });
}

bool SocketHidBackend::filtered(const HidWireMessage& message) {
  std::lock_guard lock(filterMutex_);
  auto it = filters_.find(message.description.handle);
  return it != filters_.end() &&
         it->second(message.reportId, message.data.data(), message.data.size());
}

void SocketHidBackend::handle(const HidWireMessage& message) {
  const HidHandle handle = message.description.handle;
  switch (message.kind) {
    case HidWireMessage::attach:
      attached_.insert(handle);
      if (listener_) listener_->hidDeviceAttached(message.description);
      break;
    case HidWireMessage::remove: {
      attached_.erase(handle);
      deliveries_.erase(handle);
      {
        std::lock_guard filterLock(filterMutex_);
        filters_.erase(handle);
      }
      if (listener_) listener_->hidDeviceRemoved(handle);
      break;
    }
    case HidWireMessage::input: {
      auto it = deliveries_.find(handle);
      if (it != deliveries_.end() && it->second->open) {
        auto delivery = it->second;  // the handler may close or drop this device
        delivery->handler(message.reportId, message.data.data(), message.data.size());
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
