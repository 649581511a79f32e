#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/NetworkInfo.h"

namespace platform {

// Reachability from the interface flags (getifaddrs) and the kernel's routing tables in /proc;
// the hardware address from the AF_PACKET entries of getifaddrs.
class LinuxNetworkInfo final : public NetworkInfo {
 public:
  bool isReachable() const override;
  std::optional<std::string> macAddress() const override;

  // The parsers, apart so they are tested on fixtures. The interface names of default routes in
  // the text of /proc/net/route and /proc/net/ipv6_route.
  static bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes,
                              const std::string& interfaceName);
  static std::string formatMac(const unsigned char* bytes, std::size_t length);
};

}  // namespace platform
