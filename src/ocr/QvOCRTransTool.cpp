/*
 * Sends the image to the remote OCR service and turns the HTTP answer into an OcrResult. trans()
 * builds a signed form POST, and the response callback parses the reply on the work queue. The
 * result is then posted to the main loop, where deliver() drops the request's handle and calls the
 * delegate. inFlight_ maps each tag to its request handle so the destructor can cancel whatever
 * has not answered.
 */
#include "ocr/QvOCRTransTool.h"

#include <utility>

#include "core/FormEncoding.h"
#include "core/MD5Util.h"
#include "core/QvUtils.h"
#include "ocr/OcrAnswer.h"

namespace {

OcrResult failure(OcrResult::Kind kind, std::string detail) {
  OcrResult result;
  result.kind = kind;
  result.detail = std::move(detail);
  return result;
}

// Runs on the work queue.
OcrResult read(const platform::HttpResponse& response) {
  // A transport error and a non-success status both map to Kind::failed; only a successful reply's
  // body reaches OcrAnswer::parse.
  if (response.error != platform::HttpError::None) {
    QvUtils::sendLog(15, QvUtils::getSystemTime(), "ocr识别失败");
    return failure(OcrResult::Kind::failed, response.errorText);
  }
  if (!response.ok()) {
    QvUtils::sendLog(15, QvUtils::getSystemTime(), "ocr识别失败");
    return failure(OcrResult::Kind::failed, "HTTP status " + std::to_string(response.status));
  }
  return OcrAnswer::parse(response.body);
}

}  // namespace

QvOCRTransTool::QvOCRTransTool(Services services) : services_(std::move(services)) {}

// Ending the token first turns any already posted delivery into a no-op before the handles are
// cancelled.
QvOCRTransTool::~QvOCRTransTool() {
  alive_.end();
  for (auto& [tag, handle] : inFlight_) handle.cancel();
}

std::string QvOCRTransTool::requestBody(const std::string& image, const std::string& sign) {
  return "image=" + FormEncoding::percentEncode(image) +
         "&sign=" + FormEncoding::percentEncode(sign) + "&version=2";
}

std::string QvOCRTransTool::sign(const std::string& key) {
  return MD5Util::base64(QvUtils::encode(QvUtils::getAPPID(), key));
}

void QvOCRTransTool::trans(uint64_t tag, const std::string& image) {
  if (!QvUtils::networkConnect()) {
    QvUtils::sendLog(15, QvUtils::getSystemTime(), "当前网络不可用，请检查");
    // Posted rather than delivered directly, so the delegate is never called from inside trans().
    deliverLater(tag, failure(OcrResult::Kind::noNetwork, "no network"));
    return;
  }
  std::string key = services_.endpoint.credential("sign_key");
  if (key.empty()) key = kDefaultSignKey;
  platform::HttpRequest request;
  request.method = "POST";
  request.url = services_.endpoint.url(kPath);
  request.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/x-www-form-urlencoded;charset=utf-8"}};
  request.body = requestBody(MD5Util::base64(image), sign(key));
  request.connectTimeoutMs = kTimeoutMs;
  // The window reports the time-out after kTimeoutMs; the transfer's own limit only has to
  // come later, so the user never sees a failure where a time-out is due.
  request.idleTimeoutMs = kTimeoutMs + 5000;
  platform::Loop& main = services_.mainLoop;
  auto handle = services_.http.send(
      std::move(request), services_.workQueue,
      [this, tag, &main, watch = alive_.watch()](const platform::HttpResponse& response) {
        OcrResult result = read(response);
        main.post([this, tag, watch, result = std::move(result)]() mutable {
          // Runs on the main loop; the watch check keeps a reply that lands after destruction from
          // touching the destroyed tool.
          if (!watch.expired()) deliver(tag, std::move(result));
        });
      });
  // A second trans() with the same tag replaces the stored handle.
  inFlight_[tag] = std::move(handle);
}

void QvOCRTransTool::deliverLater(uint64_t tag, OcrResult result) {
  services_.mainLoop.post(
      [this, tag, watch = alive_.watch(), result = std::move(result)]() mutable {
        if (!watch.expired()) deliver(tag, std::move(result));
      });
}

void QvOCRTransTool::deliver(uint64_t tag, OcrResult result) {
  inFlight_.erase(tag);
  if (_ocrDelegate()) _ocrDelegate()->resultBack(tag, std::move(result));
}
