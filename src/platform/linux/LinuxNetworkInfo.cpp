/*
 * Decides network reachability by looking for a default route, in the kernel's IPv4 or IPv6
 * routing table, on any interface that is up, running and not loopback, and finds the first
 * non-zero Ethernet hardware address. isReachable keeps the probe's answer under a mutex and
 * probes again only when the change check reports a change. The default check drains a
 * non-blocking netlink socket subscribed to link, address and route groups, and reports a change
 * whenever it cannot tell. The second constructor lets tests supply both the probe and the check.
 */
#include "platform/linux/LinuxNetworkInfo.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// A file that cannot be opened yields an empty string, which the parser reads as no routes.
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
  // If getifaddrs fails, no interface counts as active, so probeSystem answers false.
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

// Splits on runs of whitespace, so the column padding in /proc yields no empty fields.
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
    // The flags are hexadecimal. For example, 0003 has bit 1 set, so a line with destination and
    // mask 00000000 counts.
    const unsigned long flags = std::strtoul(f[3].c_str(), nullptr, 16);
    if (f[1] == "00000000" && f[7] == "00000000" && (flags & 1)) return true;
  }
  // /proc/net/ipv6_route: dest destPrefixLen src srcPrefixLen nextHop metric ref use flags iface
  std::istringstream v6{std::string(ipv6Routes)};
  // This file has no header line, so every line is parsed, and the interface is the tenth field.
  while (std::getline(v6, line)) {
    auto f = fields(line);
    if (f.size() < 10 || f[9] != interfaceName) continue;
    const unsigned long flags = std::strtoul(f[8].c_str(), nullptr, 16);
    // The default route is the all-zero 32-digit destination with prefix length 00.
    if (f[0] == std::string(32, '0') && f[1] == "00" && (flags & 1)) return true;
  }
  return false;
}

LinuxNetworkInfo::LinuxNetworkInfo()
    : probe_(&LinuxNetworkInfo::probeSystem), changed_([this] { return netlinkChanged(); }) {
  // Non-blocking so netlinkChanged can drain without waiting. If socket or bind fails, netlink_
  // stays -1 and every question is probed afresh.
  netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (netlink_ < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups =
      RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(netlink_);
    netlink_ = -1;
  }
}

LinuxNetworkInfo::LinuxNetworkInfo(Probe probe, ChangeCheck changed)
    : probe_(std::move(probe)), changed_(std::move(changed)) {}

LinuxNetworkInfo::~LinuxNetworkInfo() {
  if (netlink_ >= 0) ::close(netlink_);
}

bool LinuxNetworkInfo::netlinkChanged() const {
  if (netlink_ < 0) return true;
  bool changed = false;
  char buffer[8192];
  for (;;) {
    // Reads until the queue is empty. The contents are ignored because the answer is always worked
    // out whole.
    const ssize_t n = ::recv(netlink_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      changed = true;  // any announcement will do: the answer is worked out whole
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: all read. ENOBUFS: announcements were lost, so assume a change.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) changed = true;
    return changed;
  }
}

bool LinuxNetworkInfo::isReachable() const {
  std::lock_guard lock(mutex_);
  // Ask for changes before working the answer out, so one made meanwhile is seen next time.
  if (changed_() || !cached_) cached_ = probe_();
  return *cached_;
}

bool LinuxNetworkInfo::probeSystem() {
  const std::string v4 = readProcFile("/proc/net/route");
  const std::string v6 = readProcFile("/proc/net/ipv6_route");
  // The answer is true as soon as any one active interface has a default route.
  for (const std::string& name : activeInterfaces()) {
    if (hasDefaultRoute(v4, v6, name)) return true;
  }
  return false;
}

// Bytes 0x00 0x1a 0xff give "00:1a:ff"; a length of 0 gives an empty string.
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
  // Stops at the first usable address, in getifaddrs order.
  for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || (it->ifa_flags & IFF_LOOPBACK)) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) continue;
    bool allZero = true;
    // Addresses that are all zero are passed over, and the search goes on.
    for (int i = 0; i < 6; ++i) allZero = allZero && link->sll_addr[i] == 0;
    if (!allZero) found = formatMac(link->sll_addr, 6);
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace platform
