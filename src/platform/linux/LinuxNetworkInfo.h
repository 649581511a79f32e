#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NetworkInfo.h"

namespace platform {

// Reachability from the interface flags (getifaddrs) and the kernel's routing tables in /proc;
// the hardware address from the AF_PACKET entries of getifaddrs.
//
// Dictation asks for reachability with every audio chunk, so the answer is kept and worked out
// again only after the kernel announces a link, address or route change on a netlink socket
// (asking costs one non-blocking read). Without netlink every question is answered afresh.
class LinuxNetworkInfo final : public NetworkInfo {
 public:
  // Works the answer out from the system.
  using Probe = std::function<bool()>;
  // True when something changed since it was last asked (or it cannot tell).
  using ChangeCheck = std::function<bool()>;

  LinuxNetworkInfo();
  LinuxNetworkInfo(Probe probe, ChangeCheck changed);
  ~LinuxNetworkInfo() override;
  LinuxNetworkInfo(const LinuxNetworkInfo&) = delete;
  LinuxNetworkInfo& operator=(const LinuxNetworkInfo&) = delete;

  bool isReachable() const override;
  std::optional<std::string> macAddress() const override;

  // The parsers, apart so they are tested on fixtures. The interface names of default routes in
  // the text of /proc/net/route and /proc/net/ipv6_route.
  static bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes,
                              const std::string& interfaceName);
  static std::string formatMac(const unsigned char* bytes, std::size_t length);

 private:
  static bool probeSystem();
  bool netlinkChanged() const;

  Probe probe_;
  ChangeCheck changed_;
  int netlink_ = -1;
  mutable std::mutex mutex_;
  mutable std::optional<bool> cached_;
};

}  // namespace platform
