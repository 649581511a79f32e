/*
 * Searches the commodity in the shop named by the website slot. The commodity comes from the last
 * slot named commodity or shopping.
 */
#include "control/QvShoppingScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvShoppingScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入购物场景");
  const std::string website = lastValue(sceneSlots, {"website"});
  const std::string commodity = lastValue(sceneSlots, {"commodity", "shopping"});
  logResult(website + " / " + commodity);
  QvUtils::M_LOG("+++" + website + "+++" + commodity);
  openUrl(SceneUrls::shoppingSearch(website, commodity));
}
