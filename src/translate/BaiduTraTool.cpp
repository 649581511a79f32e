/*
 * Sends a text to the general translation API using the account's app_id and secret_key, and reads
 * the reply with parseApi. Each request is signed with an MD5 over appid, text, salt and secret.
 * An empty text or a missing network gets no request: answerLater supplies the answer, so the
 * delegate still hears back after trans returns.
 */
#include "translate/BaiduTraTool.h"

#include <cstdint>
#include <random>

#include "core/FormEncoding.h"
#include "core/MD5Util.h"
#include "core/QvUtils.h"

void BaiduTraTool::trans(const std::string& text, int32_t type, bool last, const std::string& from,
                         const std::string& to) {
  QvUtils::M_LOG("+++翻译原文本：" + text);
  Context context{text, type, last};
  if (text.empty()) {
    answerLater(std::move(context), {true, {}, {}});
    return;
  }
  if (!QvUtils::networkConnect()) {
    // No network is a failure at log type 15 rather than the default 13.
    answerLater(std::move(context), {false, {}, "当前网络不可用，请检查", 15});
    return;
  }
  const ServiceEndpoint& endpoint = services().endpoint;
  const std::string appId = endpoint.credential("app_id");
  const std::string secret = endpoint.credential("secret_key");
  const std::string saltText = salt();
  // The signed text and salt must be the very strings sent in the form below, so both use text and
  // saltText unchanged.
  const std::string sign = MD5Util::md5(appId + text + saltText + secret);
  std::string body = FormEncoding::encodeForm({{"q", text},
                                               {"from", from},
                                               {"to", to},
                                               {"appid", appId},
                                               {"salt", saltText},
                                               {"sign", sign}});
  post(std::move(context), kPath, std::move(body), TranslateAnswers::parseApi);
}

std::string BaiduTraTool::salt() const {
  uint32_t value = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(&value);
  // The fallback is used when no secure source is given, or when it fails to fill all four bytes
  // of value.
  if (!services().random || !services().random->fill(bytes, sizeof value)) {
    // No secure source given: the salt only has to differ between requests.
    static thread_local std::mt19937 fallback{std::random_device{}()};
    value = fallback();
  }
  return std::to_string(value);
}
