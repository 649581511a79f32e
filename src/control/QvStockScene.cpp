#include "control/QvStockScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvStockScene::handleScene(const SceneSlots& slots) {
  QvUtils::M_LOG("+++进入股票场景");
  const std::string name = lastValue(slots, {"name"});
  const std::string code = lastValue(slots, {"code"});
  if (code.empty()) return;
  logResult(name + " ");
  QvUtils::M_LOG("+++" + name);
  openUrl(SceneUrls::stockPage(code));
}
