/*
 * Keeps the hidraw nodes known by sysfs path and gives each a handle from a counter starting at 1.
 * Handles are never reused within one table. Entries are found by path for add and remove and by
 * handle for opening.
 */
#include "platform/linux/HidrawDeviceTable.h"

#include "platform/linux/HidrawProbe.h"

namespace platform {

std::optional<HidDeviceDescription> HidrawDeviceTable::added(const std::string& syspath,
                                                             const std::string& devnode,
                                                             const std::string& hidDeviceDir) {
  // A repeated add or an empty devnode leaves the table and the counter unchanged.
  if (bySyspath_.count(syspath) || devnode.empty()) return std::nullopt;
  const auto info = HidrawProbe::read(hidDeviceDir);
  // A node whose parent cannot be probed does not use up a handle.
  if (!info) return std::nullopt;
  Entry entry;
  entry.description = {next_++, info->vendorId, info->productId, info->sizes.maxInputReportSize,
                       info->sizes.maxOutputReportSize};
  entry.devnode = devnode;
  entry.numbered = info->sizes.numbered;
  bySyspath_[syspath] = entry;
  return entry.description;
}

std::optional<HidHandle> HidrawDeviceTable::removed(const std::string& syspath) {
  auto it = bySyspath_.find(syspath);
  if (it == bySyspath_.end()) return std::nullopt;
  const HidHandle handle = it->second.description.handle;
  bySyspath_.erase(it);
  return handle;
}

// A linear search over all entries. The pointer is valid until that entry is removed.
const HidrawDeviceTable::Entry* HidrawDeviceTable::find(HidHandle handle) const {
  for (const auto& [path, entry] : bySyspath_) {
    if (entry.description.handle == handle) return &entry;
  }
  return nullptr;
}

}  // namespace platform
