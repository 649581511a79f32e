#pragma once

#include <optional>
#include <string>
#include <vector>

// What the screenshot page ("智能截图") shows for the connected devices: a tab per device, and
// for the selected one how to start a capture with it.
namespace capture {

struct CutPageContent {
  bool noDevice = true;            // the placeholder instead of the device area
  std::vector<std::string> tabs;   // titles, at most eight
  std::size_t selected = 0;        // index into tabs
  std::vector<std::string> hints;  // lines under the tabs; empty: none for this device
  bool a5Picture = false;          // the A5's screenshot-key picture
};

inline constexpr std::size_t kMaxCutTabs = 8;
inline constexpr const char* kNoDeviceText = "未检测到设备，请检查设备连接是否正常";

// `deviceTypes` in the device manager's order (none: the device has not said its model yet);
// `selected` the tab the user chose last, reset to the first when out of range.
CutPageContent cutPageContent(const std::vector<std::optional<std::string>>& deviceTypes,
                              std::size_t selected);

// The model without its leading brand word: "Tessaly A5 AI" → "A5 AI".
std::string tabTitle(const std::string& deviceType);

}  // namespace capture
