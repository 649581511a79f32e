/*
 * Builds the screenshot page from the device list: one tab per model that has reported a type,
 * capped at kMaxCutTabs, with hints and picture chosen by the selected tab's full type string.
 */
#include "capture/CutPageModel.h"

namespace capture {

std::string tabTitle(const std::string& deviceType) {
  const std::size_t space = deviceType.find(' ');
  if (space == std::string::npos) return deviceType;
  return deviceType.substr(space + 1);
}

CutPageContent cutPageContent(const std::vector<std::optional<std::string>>& deviceTypes,
                              std::size_t selected) {
  CutPageContent page;
  std::vector<std::string> shown;  // the device types that got a tab
  for (const std::optional<std::string>& type : deviceTypes) {
    if (page.tabs.size() == kMaxCutTabs) break;
    if (!type || type->size() <= 1) continue;
    page.tabs.push_back(tabTitle(*type));
    shown.push_back(*type);
  }
  // noDevice stays true only for an empty list; devices that all lack a type give neither the
  // placeholder nor any tab.
  if (deviceTypes.empty()) return page;
  page.noDevice = false;
  if (page.tabs.empty()) return page;
  page.selected = selected < page.tabs.size() ? selected : 0;
  // shown runs parallel to tabs, so the tab index also finds the untruncated type.
  const std::string& type = shown[page.selected];
  if (type.size() > 7) {
    page.hints = {"短按 '截图键' ，启动截图功能", "·  图文识别功能仅支持识别中文和英语",
                  "·  按下 'Ctrl + Alt + X' 快捷键 ，启动截图功能"};
  }
  page.a5Picture = type == "Tessaly A5 AI";
  return page;
}

}  // namespace capture
