/*
 * Runs a general web search for the keyword slot. The channel slot is only logged and never
 * changes the address.
 */
#include "control/QvSearchScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvSearchScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入搜索场景");
  const std::string channel = lastValue(sceneSlots, {"channel"});
  const std::string keyword = lastValue(sceneSlots, {"keyword"});
  logResult(channel + " / " + keyword);
  QvUtils::M_LOG("+++" + channel + "+++" + keyword);
  openUrl(SceneUrls::generalSearch(keyword));
}
