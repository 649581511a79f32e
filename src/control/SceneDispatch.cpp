/*
 * Maps the service name and intent of an understood answer to the scene that handles it, with the
 * console line that goes with it. Scenes are not built here: the choice carries a factory, and the
 * caller creates one scene per command with the shared services.
 */
#include "control/SceneDispatch.h"

#include <map>

#include "control/QvApplicationScene.h"
#include "control/QvMusicScene.h"
#include "control/QvNewsScene.h"
#include "control/QvSearchScene.h"
#include "control/QvShoppingScene.h"
#include "control/QvStockScene.h"
#include "control/QvTravelScene.h"
#include "control/QvVideoScene.h"
#include "control/QvWeaherScene.h"
#include "control/QvWebScene.h"

namespace {

// One factory per scene type, so each row can hold a plain function pointer instead of a built
// scene.
template <class Scene>
std::unique_ptr<QvScene> make(const SceneServices& services) {
  return std::make_unique<Scene>(services);
}

struct Row {
  const char* consoleLine;
  std::unique_ptr<QvScene> (*make)(const SceneServices&);
};

// Several service names share one scene; for example, "weather" and "IFLYTEK.weather" both build
// QvWeaherScene. "datetimeX" goes to the application scene, whose calendar name opens the calendar
// page.
const std::map<std::string, Row>& table() {
  static const std::map<std::string, Row> rows = {
      {"weather", {"+++天气场景+++", make<QvWeaherScene>}},
      {"IFLYTEK.weather", {"+++天气场景+++", make<QvWeaherScene>}},
      {"QUORVEL.website", {"+++网页场景+++", make<QvWebScene>}},
      {"QUORVEL.application", {"+++应用场景+++", make<QvApplicationScene>}},
      {"QUORVEL.video", {"+++视频场景+++", make<QvVideoScene>}},
      {"video", {"+++视频场景+++", make<QvVideoScene>}},
      {"websearch", {"+++搜索场景+++", make<QvSearchScene>}},
      {"QUORVEL.searching", {"+++搜索场景+++", make<QvSearchScene>}},
      {"QUORVEL.shopping", {"+++购物场景+++", make<QvShoppingScene>}},
      {"QUORVEL.music", {"+++音乐场景+++", make<QvMusicScene>}},
      {"musicX", {"+++音乐场景+++", make<QvMusicScene>}},
      {"IFLYTEK.musicX", {"+++音乐场景+++", make<QvMusicScene>}},
      {"flight", {"+++航班场景+++", make<QvFlightScene>}},
      {"train", {"+++车票场景+++", make<QvTrainScene>}},
      {"news", {"+++新闻场景+++", make<QvNewsScene>}},
      {"stock", {"+++股票场景+++", make<QvStockScene>}},
      {"datetimeX", {"+++日历场景+++", make<QvApplicationScene>}},
  };
  return rows;
}

}  // namespace

SceneChoice chooseScene(const std::string& service, const std::string& semanticIntent) {
  // This service is split by intent instead of by table row. Any other intent gives the default
  // SceneChoice.
  if (service == "QUORVEL.life") {
    if (semanticIntent == "website")
      return {SceneChoice::scene, "+++网页场景+++", make<QvWebScene>};
    if (semanticIntent == "application" || semanticIntent == "hotkey") {
      return {SceneChoice::scene, "+++应用场景+++", make<QvApplicationScene>};
    }
    return {};
  }
  const auto it = table().find(service);
  // An unknown service gets the unknownService kind and no factory, so the caller must not call
  // make for it.
  if (it == table().end()) return {SceneChoice::unknownService, "未处理场景", nullptr};
  return {SceneChoice::scene, it->second.consoleLine, it->second.make};
}
