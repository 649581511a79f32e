#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/QvWebSocketError.h"

// The dictation client's view of its WebSocket: what it sends and what it hears. The real one
// wraps QvWebSocket; tests put a scripted socket behind the same seam.
class AsrSocket {
 public:
  // Events arrive on the socket's callback queue, each naming the socket it came from so a
  // replaced connection's late events can be told apart. Messages may come on the socket's own
  // thread instead, ahead of events still queued: the receiver queues them itself.
  class Events {
   public:
    virtual ~Events() = default;
    virtual void socketDidConnect(AsrSocket& socket) = 0;
    virtual void socketDidDisconnect(AsrSocket& socket,
                                     const std::optional<QvWebSocketError>& error) = 0;
    virtual void socketDidReceiveMessage(AsrSocket& socket, const std::string& text) = 0;
  };

  virtual ~AsrSocket() = default;
  virtual void connect() = 0;
  // Dropped while not connected.
  virtual void writeString(std::string_view text) = 0;
  // Close 1000.
  virtual void disconnect() = 0;
  virtual bool isConnected() const = 0;
};

// Makes one socket per connection attempt. Events are held weakly: once the receiver is gone a
// socket's events go nowhere.
class AsrSocketFactory {
 public:
  virtual ~AsrSocketFactory() = default;
  virtual std::shared_ptr<AsrSocket> makeSocket(const std::string& url,
                                                std::weak_ptr<AsrSocket::Events> events) = 0;
  // Takes back a socket the client no longer uses. Its connection may still be running, even
  // blocked in a name look-up: it ends on a thread of the factory's, never the caller's.
  virtual void retire(std::shared_ptr<AsrSocket> socket) = 0;
  // Whether its sockets reach a service over the network; an in-process engine works offline.
  virtual bool needsNetwork() const { return true; }
};
