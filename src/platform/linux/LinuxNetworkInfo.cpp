#include "platform/linux/LinuxNetworkInfo.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace platform {

namespace {

std::string readProcFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names of the interfaces that are up, running and not loopback.
std::set<std::string> activeInterfaces() {
  std::set<std::string> names;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return names;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    const unsigned flags = it->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) && it->ifa_name) {
      names.insert(it->ifa_name);
    }
  }
  ::freeifaddrs(list);
  return names;
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

}  // namespace

bool LinuxNetworkInfo::hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                       const std::string& interfaceName) {
  // /proc/net/route: Iface Destination Gateway Flags ... Mask; a default route has destination
  // and mask 0 and the "up" flag (1).
  std::istringstream v4{std::string(ipv4Routes)};
  std::string line;
  std::getline(v4, line);  // header
  while (std::getline(v4, line)) {
    auto f = fields(line);
    if (f.size() < 8 || f[0] != interfaceName) continue;
    const unsigned long flags = std::strtoul(f[3].c_str(), nullptr, 16);
    if (f[1] == "00000000" && f[7] == "00000000" && (flags & 1)) return true;
  }
  // /proc/net/ipv6_route: dest destPrefixLen src srcPrefixLen nextHop metric ref use flags iface
  std::istringstream v6{std::string(ipv6Routes)};
  while (std::getline(v6, line)) {
    auto f = fields(line);
    if (f.size() < 10 || f[9] != interfaceName) continue;
    const unsigned long flags = std::strtoul(f[8].c_str(), nullptr, 16);
    if (f[0] == std::string(32, '0') && f[1] == "00" && (flags & 1)) return true;
  }
  return false;
}

bool LinuxNetworkInfo::isReachable() const {
  const std::string v4 = readProcFile("/proc/net/route");
  const std::string v6 = readProcFile("/proc/net/ipv6_route");
  for (const std::string& name : activeInterfaces()) {
    if (hasDefaultRoute(v4, v6, name)) return true;
  }
  return false;
}

std::string LinuxNetworkInfo::formatMac(const unsigned char* bytes, std::size_t length) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    if (i) out.push_back(':');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0x0F]);
  }
  return out;
}

std::optional<std::string> LinuxNetworkInfo::macAddress() const {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || (it->ifa_flags & IFF_LOOPBACK)) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) continue;
    bool allZero = true;
    for (int i = 0; i < 6; ++i) allZero = allZero && link->sll_addr[i] == 0;
    if (!allZero) found = formatMac(link->sll_addr, 6);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace platform
