#pragma once

#include <optional>
#include <string>

namespace platform {

// Reachability and the machine's hardware address.
class NetworkInfo {
 public:
  virtual ~NetworkInfo() = default;
  // True when a non-loopback interface is up and a default route exists.
  virtual bool isReachable() const = 0;
  // The hardware address of the first Ethernet-class interface (not loopback), as lower-case
  // hex bytes joined by ":"; none when there is no such interface.
  virtual std::optional<std::string> macAddress() const = 0;
};

}  // namespace platform
