/*
 * Reads the parent HID device's sysfs folder: first the vendor and product ids from the HID_ID
 * line of "uevent", then up to kMaxDescriptor bytes of "report_descriptor". It passes that
 * descriptor to HidReportDescriptor::parse. Without valid ids the descriptor is never read.
 */
#include "platform/linux/HidrawProbe.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

namespace {
constexpr std::size_t kMaxDescriptor = 4096;  // the kernel's limit for a report descriptor
}

// The first field is not checked. Example: "0003:0000248A:00008100" gives vendor 0x248A and
// product 0x8100.
bool HidrawProbe::parseHidId(const std::string& text, uint32_t& vendorId, uint32_t& productId) {
  const auto first = text.find(':');
  const auto second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  try {
    std::size_t used = 0;
    const std::string vendor = text.substr(first + 1, second - first - 1);
    const unsigned long v = std::stoul(vendor, &used, 16);
    // used must cover the whole field, so trailing characters such as "248Ax" are rejected.
    if (used != vendor.size() || v > 0xFFFFFFFFul) return false;
    const std::string product = text.substr(second + 1);
    const unsigned long p = std::stoul(product, &used, 16);
    if (used != product.size() || p > 0xFFFFFFFFul) return false;
    vendorId = static_cast<uint32_t>(v);
    productId = static_cast<uint32_t>(p);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<HidrawInfo> HidrawProbe::read(const std::string& hidDeviceDir) {
  HidrawInfo info;
  std::ifstream uevent(hidDeviceDir + "/uevent");
  if (!uevent) return std::nullopt;
  bool haveIds = false;
  for (std::string line; std::getline(uevent, line);) {
    if (line.rfind("HID_ID=", 0) == 0) {
      // If several HID_ID lines appear, the last decides.
      haveIds = parseHidId(line.substr(7), info.vendorId, info.productId);
    }
  }
  if (!haveIds) return std::nullopt;

  std::ifstream file(hidDeviceDir + "/report_descriptor", std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> descriptor(kMaxDescriptor);
  file.read(reinterpret_cast<char*>(descriptor.data()),
            static_cast<std::streamsize>(kMaxDescriptor));
  // gcount is the number of bytes actually read. A shorter file is fine, and a longer one is cut
  // at kMaxDescriptor, which the parser may then mark incomplete.
  descriptor.resize(static_cast<std::size_t>(file.gcount()));
  info.sizes = HidReportDescriptor::parse(descriptor.data(), descriptor.size());
  return info;
}

}  // namespace platform
