/*
 * Sends a spoken sentence to the semantic service and acts on the answer. sendToAiui makes one
 * client per sentence and asks for the public IP. request then builds a signed POST and waits on
 * the control queue for either the response or a deadline. dealData parses the answer and, result
 * by result, shows the main window, opens a web search, or hands each intent's slots to the scene
 * that chooseScene picks. Each failure path logs that no answer came.
 */
#include "control/QvAIUIUtils.h"

#include <nlohmann/json.hpp>
#include <random>

#include "control/SceneDispatch.h"
#include "control/SceneUrls.h"
#include "core/MD5Util.h"
#include "core/QvUtils.h"

namespace {

void logNoAnswer() {
  QvUtils::sendLog(0, QvUtils::getSystemTime(), "AIUI无结果返回");
}

}  // namespace

std::string QvAIUIUtils::createUUID() {
  // Each thread seeds its own generator once, from random_device.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const uint64_t high = random();
  const uint64_t low = random();
  char text[37];
  // Formats 128 random bits in the version-4 layout: the third group starts with 4, and the fourth
  // is 0x8000 plus 14 random bits. The buffer holds 36 characters and the terminator.
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0x0FFF),
                static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

platform::HttpRequest QvAIUIUtils::buildRequest(const ServiceEndpoint& semantic,
                                                const std::string& text,
                                                const RequestParts& parts) {
  nlohmann::ordered_json param;
  param["scene"] = "main_box";
  param["auth_id"] = parts.authId;
  param["client_ip"] = parts.clientIp;
  param["data_type"] = "text";
  // X-Param is the JSON parameters passed through MD5Util::base64. X-CheckSum is MD5Util::md5 of
  // api key, time and X-Param joined in that order.
  const std::string xParam = MD5Util::base64(param.dump());
  // curTime is whatever request passes in: the system time divided by 1000.
  const std::string curTime = std::to_string(parts.curTime);
  const std::string checkSum = MD5Util::md5(semantic.credential("api_key") + curTime + xParam);
  platform::HttpRequest request{.method = "POST", .url = semantic.url(kPath)};
  request.headers = {{"Content-Type", "application/json"},
                     {"X-Appid", semantic.credential("app_id")},
                     {"X-CurTime", curTime},
                     {"X-Param", xParam},
                     {"X-CheckSum", checkSum}};
  request.body = text;
  // The service may hang; the background work must not wait for ever.
  request.connectTimeoutMs = kTimeoutMs;
  request.idleTimeoutMs = kTimeoutMs;
  // Caps the response at 256 × 1024 = 262 144 bytes.
  request.maxResponseBytes = 256 * 1024;
  return request;
}

void QvAIUIUtils::sendToAiui(const Services& services, const std::string& text) {
  // Empty text sends nothing and logs nothing.
  if (text.empty()) return;
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "AIUI正在处理...");
  // The client is shared: the IP callback holds it, then the HTTP callback's self does, so it
  // lives until the exchange ends.
  auto client = std::make_shared<QvAIUIUtils>(services);
  // Without a public address the request goes out with an empty client_ip.
  services.scenes.nativeInfo.getIp(
      [client, text](const std::string& ip) { client->request(text, ip); });
}

void QvAIUIUtils::request(const std::string& text, const std::string& clientIp) {
  std::string authId = createUUID();
  // The auth_id is the UUID without its dashes, 32 hex digits.
  std::erase(authId, '-');
  const RequestParts parts{authId, clientIp, QvUtils::getSystemTime() / 1000};
  // Both the answer and the deadline run on the control queue: whichever comes first settles.
  struct Exchange {
    platform::HttpRequestHandle request;
    platform::TimerHandle deadline;
    bool settled = false;
  };
  // The response callback and the deadline share this exchange. The settled flag lets only the
  // first of them act; the second returns at once.
  auto exchange = std::make_shared<Exchange>();
  exchange->request = services_.scenes.http.send(
      buildRequest(services_.semantic, text, parts), services_.scenes.queue,
      [self = shared_from_this(), exchange](const platform::HttpResponse& response) {
        if (exchange->settled) return;
        exchange->settled = true;
        // The deadline is cancelled here, and the settled flag also covers a deadline that has
        // already been queued.
        exchange->deadline.cancel();
        // A transport error or an empty body counts as no answer.
        if (response.error != platform::HttpError::None || response.body.empty()) {
          QvUtils::M_LOG("AIUI请求失败 " + response.errorText);
          logNoAnswer();
          return;
        }
        QvUtils::M_LOG(response.body);
        dealData(self->services_, response.body);
      });
  // The idle limits do not stop a service that trickles its answer: this ends the wait.
  exchange->deadline = services_.scenes.queue.postDelayed(kTimeoutMs, [exchange] {
    if (exchange->settled) return;
    exchange->settled = true;
    // Cancels the request so its callback does nothing later; the settled flag guards it as well.
    exchange->request.cancel();
    QvUtils::M_LOG("AIUI请求超时");
    logNoAnswer();
  });
}

void QvAIUIUtils::toWeb(platform::Workspace& workspace, const std::string& text) {
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "AIUI结果返回： " + text + " ");
  const std::string url = SceneUrls::generalSearch(text);
  QvUtils::M_LOG("打开网页 " + url);
  // A failure to open the URL is only logged.
  if (!workspace.openURL(url)) QvUtils::sendLog(0, QvUtils::getSystemTime(), "无法打开网页 " + url);
}

void QvAIUIUtils::dealData(const Services& services, const std::string& body) {
  const auto results = parseSemanticAnswer(body);
  // No parsed results counts as no answer.
  if (!results) {
    logNoAnswer();
    return;
  }
  platform::Workspace& workspace = services.scenes.workspace;
  for (const SemanticResult& result : *results) {
    // Either exact text shows the main window and ends all handling, including any later results.
    if (result.text == "打开秘书。" || result.text == "秘书。") {
      QvUtils::sendLog(1, QvUtils::getSystemTime(), "AIUI结果返回： Tessaly ");
      if (services.showMainWindow) services.showMainWindow();
      return;
    }
    // rc 4 sends the whole text to a web search and stops.
    if (result.rc == 4) {
      QvUtils::M_LOG("未分词成功的场景");
      toWeb(workspace, result.text);
      return;
    }
    // A result with no semantic elements does nothing. A result without a service reaches its web
    // search only through its first element.
    for (const SemanticElement& element : result.semantic) {
      if (result.service.empty()) {
        QvUtils::M_LOG("无服务场景");
        toWeb(workspace, result.text);
        return;
      }
      const SceneChoice choice = chooseScene(result.service, element.intent);
      // A none choice skips the element. An unknownService choice searches the web and goes on, so
      // one answer can open several searches. Any other choice builds a scene and hands it the
      // element's slots.
      if (choice.kind == SceneChoice::none) continue;
      QvUtils::M_LOG(choice.consoleLine);
      if (choice.kind == SceneChoice::unknownService) {
        toWeb(workspace, result.text);
        continue;
      }
      choice.make(services.scenes)->handleScene(element.sceneSlots);
    }
  }
}
