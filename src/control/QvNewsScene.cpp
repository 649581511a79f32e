/*
 * Opens the home page that SceneUrls gives for the spoken media name.
 */
#include "control/QvNewsScene.h"

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvNewsScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入新闻场景+++");
  const std::string media = lastValue(sceneSlots, {"media"});
  logResult(media + " ");
  QvUtils::M_LOG("+++" + media);
  const std::string url = SceneUrls::newsHome(media);
  // An empty address means the media name is unknown, and nothing is opened.
  if (!url.empty()) openUrl(url);
}
