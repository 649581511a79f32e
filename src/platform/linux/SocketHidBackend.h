#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/HidBackend.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/linux/HidWire.h"

namespace platform {

// HID devices served by the device simulator over a local socket (TESSALY_DEVSIM=<socket path>).
// A reader thread hands attach, removal and input events to the main loop.
class SocketHidBackend final : public HidBackend {
 public:
  static constexpr int kOpenTimeoutMs = 2000;
  // How long a write waits for the simulator to take it before the simulator counts as gone.
  static constexpr int kSendTimeoutMs = 200;
  // Messages from the simulator waiting for the main loop, at most (removals are never dropped).
  static constexpr std::size_t kMaxPosted = 4096;

  SocketHidBackend(Loop& mainLoop, std::string socketPath);
  ~SocketHidBackend() override;

  bool start(Listener& listener) override;
  void stop() override;
  using HidBackend::open;
  std::shared_ptr<HidConnection> open(HidHandle handle, InputHandler handler,
                                      InputFilter filter) override;

  // Sends one message; thread-safe. False when the socket is gone, or when the simulator has not
  // taken it within kSendTimeoutMs (the connection is then shut down).
  bool send(const HidWireMessage& message);

 private:
  struct Delivery {
    InputHandler handler;
    bool open = true;
  };
  void readLoop();
  void handle(const HidWireMessage& message);    // main loop
  bool filtered(const HidWireMessage& message);  // reader thread

  Loop& mainLoop_;
  const std::string path_;
  int fd_ = -1;
  Listener* listener_ = nullptr;
  std::map<HidHandle, std::shared_ptr<Delivery>> deliveries_;  // main loop only
  std::set<HidHandle> attached_;                               // main loop only
  std::mutex writeMutex_;
  std::mutex openMutex_;
  // Each open device's filter, for the reader thread; a later open of the handle replaces it.
  std::mutex filterMutex_;
  std::map<HidHandle, InputFilter> filters_;
  std::condition_variable openReplied_;
  std::map<HidHandle, bool> openReplies_;
  bool openUnanswered_ = false;         // an open timed out and no reply has come since
  std::atomic<std::size_t> posted_{0};  // posted to the main loop, not yet handled
  std::thread reader_;
  platform::LifetimeToken alive_;
  friend class SocketHidConnection;
};

}  // namespace platform
