/*
 * Searches the weather of the spoken city, or of the local city learned through nativeInfo.
 */
#include "control/QvWeaherScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvWeaherScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入天气场景");
  std::string city;
  bool local = false;
  // The last "location.city" slot decides. "CURRENT_CITY" or no such slot leaves city empty.
  for (const auto& slot : sceneSlots) {
    if (slot.name != "location.city") continue;
    local = slot.value == "CURRENT_CITY";
    city = local ? std::string() : slot.value;
  }
  // Captures only the workspace, because the answer from getCity may arrive after the scene is
  // gone. If the look-up fails, the search runs with "".
  auto search = [&workspace = services().workspace](const std::string& place) {
    logResult(place);
    openUrl(workspace, SceneUrls::weatherSearch(place));
  };
  if (!city.empty()) {
    search(city);
    return;
  }
  services().nativeInfo.getCity(search);
}
