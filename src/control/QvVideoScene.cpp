#include "control/QvVideoScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvVideoScene::handleScene(const SceneSlots& slots) {
  QvUtils::M_LOG("+++进入视频场景+++");
  const std::string platform = lastValue(slots, {"platform"});
  const std::string video = lastValue(slots, {"video"});
  logResult(platform + " / " + video);
  QvUtils::M_LOG("+++" + platform + "+++" + video);
  std::string url = SceneUrls::videoSearch(platform, video);
  if (url.empty()) url = SceneUrls::generalSearch(video);
  QvUtils::M_LOG("+++" + url);
  openUrl(url);
}
