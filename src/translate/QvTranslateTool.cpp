/*
 * Sends a text to the relay as a form with from, to, text and sign, and reads the reply with
 * parseRelay. The sign comes from QvUtils::encode over the program's id and a signing key.
 */
#include "translate/QvTranslateTool.h"

#include "core/FormEncoding.h"
#include "core/QvUtils.h"

void QvTranslateTool::trans(const std::string& text, int32_t type, bool last,
                            const std::string& from, const std::string& to) {
  QvUtils::sendLog(9, QvUtils::getSystemTime(), "翻译原文：" + text);
  if (text.empty()) return;
  Context context{text, type, last};
  if (!QvUtils::networkConnect()) {
    answerLater(std::move(context), {false, {}, "当前网络不可用，请检查", 15});
    return;
  }
  std::string key = services().endpoint.credential("sign_key");
  // A "sign_key" in the services file overrides the compiled-in key; a missing or empty one falls
  // back to it.
  if (key.empty()) key = kDefaultSignKey;
  const std::string sign = QvUtils::encode(QvUtils::getAPPID(), key);
  // Every value encoded: "&", "+", "%" in the text and the sign's raw bytes survive the form.
  std::string body =
      FormEncoding::encodeForm({{"from", from}, {"to", to}, {"text", text}, {"sign", sign}});
  post(std::move(context), kPath, std::move(body), TranslateAnswers::parseRelay);
}
