/*
 * Asks the look-up service for the address of a spoken website, then opens the returned address in
 * the browser. The request reuses QvNativeInfo's timeout and a 64 KiB limit. The answer runs on
 * the control queue and holds only the workspace reference.
 */
#include "control/QvWebScene.h"

#include <nlohmann/json.hpp>

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

void QvWebScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入网页场景");
  // Uses the normalised value of the last "website" slot.
  const std::string website = lastValue(sceneSlots, {"website"}, true);
  logResult(website);
  QvUtils::M_LOG(website);
  platform::HttpRequest request{
      .url = services().websiteLookup.url(SceneUrls::websiteLookupPath(website))};
  request.connectTimeoutMs = QvNativeInfo::kTimeoutMs;
  request.idleTimeoutMs = QvNativeInfo::kTimeoutMs;
  request.maxResponseBytes = 64 * 1024;
  platform::Workspace& workspace = services().workspace;
  services().http.send(
      std::move(request), services().queue, [&workspace](const platform::HttpResponse& response) {
        // Only a transport error stops here. Any other answer goes on to the JSON check.
        if (response.error != platform::HttpError::None) {
          QvUtils::M_LOG("网址查询失败 " + response.errorText);
          return;
        }
        // Parses without exceptions. A body that is not an object with a string "url" yields "",
        // which is then checked like any other address.
        const auto json = nlohmann::json::parse(response.body, nullptr, false);
        const auto url = json.is_object() && json.contains("url") && json["url"].is_string()
                             ? json["url"].get<std::string>()
                             : std::string();
        QvUtils::M_LOG("url:" + url);
        // The address comes from a server: only a web page may be opened from it, never a
        // local file or another program's scheme.
        if (!SceneUrls::isWebUrl(url)) {
          QvUtils::M_LOG("拒绝打开的网址 " + url);
          QvUtils::sendLog(0, QvUtils::getSystemTime(), "拒绝打开的网址：" + url);
          return;
        }
        if (!workspace.openURL(url)) {
          QvUtils::sendLog(0, QvUtils::getSystemTime(), "无法打开网页 " + url);
        }
      });
}
