/*
 * Opens the stock page for a spoken stock code.
 */
#include "control/QvStockScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvStockScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入股票场景");
  const std::string name = lastValue(sceneSlots, {"name"});
  const std::string code = lastValue(sceneSlots, {"code"});
  // Without a code nothing happens, not even the result line of the log.
  if (code.empty()) return;
  logResult(name + " ");
  QvUtils::M_LOG("+++" + name);
  openUrl(SceneUrls::stockPage(code));
}
