#include "control/QvSearchScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvSearchScene::handleScene(const SceneSlots& slots) {
  QvUtils::M_LOG("+++进入搜索场景");
  const std::string channel = lastValue(slots, {"channel"});
  const std::string keyword = lastValue(slots, {"keyword"});
  logResult(channel + " / " + keyword);
  QvUtils::M_LOG("+++" + channel + "+++" + keyword);
  openUrl(SceneUrls::generalSearch(keyword));
}
