#pragma once

#include <functional>
#include <memory>
#include <string>

// The link's connection to the AI application, as the link drives it. Listener calls arrive on
// the main loop.
class ZentikSocket {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void socketDidConnect() = 0;
    virtual void socketDidDisconnect() = 0;
    virtual void socketDidReceiveText(const std::string& /*text*/) {}
    virtual void socketDidReceiveData(std::size_t /*size*/) {}
  };

  virtual ~ZentikSocket() = default;
  // Starts connecting unless a connection or an attempt is running.
  virtual void connect() = 0;
  virtual bool isConnected() const = 0;
  virtual void writeString(const std::string& text) = 0;
};

using ZentikSocketFactory = std::function<std::unique_ptr<ZentikSocket>(ZentikSocket::Listener&)>;
