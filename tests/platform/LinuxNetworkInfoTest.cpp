// Reachability from routing-table fixtures, and the live machine's answers being well-formed.
#include <gtest/gtest.h>

#include <regex>

#include "platform/linux/LinuxNetworkInfo.h"

using platform::LinuxNetworkInfo;

namespace {
// A fixture in the /proc/net/route layout, with hex fields. A Destination and Mask of all zeros
// mark a default route, and the route must also carry the up flag, which the tun0 row lacks.
const char* kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "wlan0\t0002A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
    "tun0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n";
// A fixture in the /proc/net/ipv6_route layout: destination, prefix length, source, source prefix
// length, next hop, metric, reference count, use count, flags and interface. The wlan0 row has
// prefix length 00, so it is a default route.
const char* kRoutes6 =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n"
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n";
}  // namespace

TEST(LinuxNetworkInfo, DefaultRouteOnTheInterface) {
  EXPECT_TRUE(LinuxNetworkInfo::hasDefaultRoute(kRoutes, "", "eth0"));
  EXPECT_FALSE(LinuxNetworkInfo::hasDefaultRoute(kRoutes, "", "wlan0"));  // only a subnet route
  EXPECT_FALSE(LinuxNetworkInfo::hasDefaultRoute(kRoutes, "", "tun0"));   // default, but down
  EXPECT_TRUE(LinuxNetworkInfo::hasDefaultRoute(kRoutes, kRoutes6, "wlan0"));  // IPv6 default
  EXPECT_FALSE(LinuxNetworkInfo::hasDefaultRoute("", "", "eth0"));
  // Malformed tables give false rather than an error.
  EXPECT_FALSE(LinuxNetworkInfo::hasDefaultRoute("garbage\nnot a table", "x y", "eth0"));
  // A row for eth0 whose gateway and Flags fields are not hex: the header line is skipped and this
  // row must not count.
  EXPECT_FALSE(
      LinuxNetworkInfo::hasDefaultRoute("h\neth0 00000000 x zz 0 0 0 00000000", "", "eth0"));
}

TEST(LinuxNetworkInfo, MacAddressFormat) {
  // Each byte becomes two lower-case hex digits joined by colons, so 0xc3 becomes "c3".
  const unsigned char bytes[] = {0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xff};
  EXPECT_EQ(LinuxNetworkInfo::formatMac(bytes, 6), "00:1a:2b:c3:d4:ff");
  // Whatever this machine has, the live answer is well-formed.
  LinuxNetworkInfo info;
  if (auto mac = info.macAddress()) {
    EXPECT_TRUE(std::regex_match(*mac, std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << *mac;
  }
  (void)info.isReachable();  // must not crash without a network
}
