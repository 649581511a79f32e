#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "speech/AsrSocket.h"
#include "speech/offline/OfflineDictationEngine.h"

namespace platform {
class Loop;
}

// The dictation client's socket, answered by the offline engine instead of a service: frames
// written go to the engine, its answers come back as the socket's events on the callback queue.
// The URL is not used.
class OfflineAsrSocket final : public AsrSocket,
                               public std::enable_shared_from_this<OfflineAsrSocket> {
 public:
  OfflineAsrSocket(OfflineDictationEngine& engine, platform::Loop& queue,
                   std::weak_ptr<Events> events);
  ~OfflineAsrSocket() override;

  void connect() override;
  void writeString(std::string_view text) override;
  void disconnect() override;
  bool isConnected() const override { return connected_.load(); }

 private:
  // Runs on the callback queue while this socket lives.
  void later(std::function<void(OfflineAsrSocket&, Events&)> event);
  // The end of the connection, told once.
  void ended(const std::optional<QvWebSocketError>& error);

  // Whether the engine is still there: a socket released late, as the program ends, may outlive
  // it.
  OfflineDictationEngine* engine();

  OfflineDictationEngine& engine_;
  platform::LifetimeToken::Watch engineAlive_;
  platform::Loop& queue_;
  std::weak_ptr<Events> events_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> opened_{false};  // connect() was called
  std::atomic<bool> ended_{false};   // the disconnect event is on its way
  std::shared_ptr<OfflineDictationEngine::Session> session_;
};

class OfflineAsrSocketFactory final : public AsrSocketFactory {
 public:
  // Events go to `queue`: the main queue, where the dictation client expects them.
  OfflineAsrSocketFactory(OfflineDictationEngine& engine, platform::Loop& queue)
      : engine_(engine), queue_(queue) {}
  std::shared_ptr<AsrSocket> makeSocket(const std::string& url,
                                        std::weak_ptr<AsrSocket::Events> events) override;
  // Nothing blocks in an offline socket: letting go of it is enough.
  void retire(std::shared_ptr<AsrSocket> socket) override { socket.reset(); }
  bool needsNetwork() const override { return false; }

 private:
  OfflineDictationEngine& engine_;
  platform::Loop& queue_;
};
