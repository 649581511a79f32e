#pragma once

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

  SocketHidBackend(Loop& mainLoop, std::string socketPath);
  ~SocketHidBackend() override;

  bool start(Listener& listener) override;
  void stop() override;
  using HidBackend::open;
  std::shared_ptr<HidConnection> open(HidHandle handle, InputHandler handler,
                                      InputFilter filter) override;

  // Sends one message; thread-safe. False when the socket is gone.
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
  std::thread reader_;
  platform::LifetimeToken alive_;
  friend class SocketHidConnection;
};

}  // namespace platform
