/*
 * Searches the video on the site named by the platform slot, or with the general search when that
 * site is not known.
 */
#include "control/QvVideoScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvVideoScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入视频场景+++");
  const std::string platform = lastValue(sceneSlots, {"platform"});
  const std::string video = lastValue(sceneSlots, {"video"});
  logResult(platform + " / " + video);
  QvUtils::M_LOG("+++" + platform + "+++" + video);
  std::string url = SceneUrls::videoSearch(platform, video);
  // An empty address from videoSearch means an unknown platform. The general search then runs with
  // the video title alone.
  if (url.empty()) url = SceneUrls::generalSearch(video);
  QvUtils::M_LOG("+++" + url);
  openUrl(url);
}
