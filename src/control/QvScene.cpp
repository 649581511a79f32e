/*
 * Holds the helpers every scene shares: opening a built page, writing the result line of the log,
 * and reading slot values.
 */
#include "control/QvScene.h"

#include "core/QvUtils.h"

void QvScene::openUrl(platform::Workspace& workspace, const std::string& url) {
  QvUtils::M_LOG("打开网页 " + url);
  if (!workspace.openURL(url)) QvUtils::sendLog(0, QvUtils::getSystemTime(), "无法打开网页 " + url);
}

void QvScene::logResult(const std::string& values) {
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "AIUI结果返回： " + values);
}

std::string QvScene::lastValue(const SceneSlots& sceneSlots,
                               std::initializer_list<std::string_view> names, bool normalised) {
  std::string value;
  // Each matching slot overwrites the earlier one, so the last slot whose name is in the list
  // wins, whichever of the names it carries.
  for (const auto& slot : sceneSlots) {
    for (const auto name : names) {
      if (slot.name == name) value = normalised ? slot.normValue : slot.value;
    }
  }
  return value;
}
