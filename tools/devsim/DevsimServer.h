#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "SimBench.h"
#include "platform/LifetimeToken.h"
#include "platform/linux/HidWire.h"

namespace devsim {

// The simulator out of process: serves the bench to one program at a time over a local socket.
// The devices run on `loop`; socket threads hand everything to it.
class DevsimServer final : public SimBench {
 public:
  DevsimServer(platform::Loop& loop, std::string socketPath, SimDevice::Trace trace);
  ~DevsimServer() override;

  // Binds and listens; false (with errno kept) when the socket cannot be made.
  bool start();
  void stop();

 private:
  void acceptLoop();
  void serve(int client);
  void handle(const platform::HidWireMessage& message);  // on the loop
  bool send(const platform::HidWireMessage& message);

  void attached(SimDevice& device) override;
  void removed(SimDevice& device) override;
  void input(SimDevice& device, const std::vector<uint8_t>& report) override;

  const std::string path_;
  int listenFd_ = -1;
  std::atomic<int> clientFd_{-1};
  std::atomic<bool> stopping_{false};
  std::mutex sendMutex_;
  std::set<platform::HidHandle> opened_;     // loop only
  std::set<platform::HidHandle> announced_;  // attached as the client knows it; loop only
  std::thread acceptor_;
  platform::LifetimeToken alive_;
};

}  // namespace devsim
