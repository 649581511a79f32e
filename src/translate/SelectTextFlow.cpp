/*
 * Runs one select-text translation. startHC reports kWaiting and asks the reader for the
 * selection. hcTrans checks the result and hands the text to the translator behind an 8-second
 * guard. The delegate callbacks or the guard then report the outcome. A refusal ends the attempt
 * with a single report, and an answer that arrives after kTimeout is still reported.
 * Voice-translation answers are ignored throughout.
 */
#include "translate/SelectTextFlow.h"

#include "core/QvUtils.h"

namespace {

void log(int64_t type, const std::string& text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

}  // namespace

SelectTextFlow::SelectTextFlow(platform::Loop& main, QvConfig& config,
                               platform::SelectionReader& reader,
                               std::unique_ptr<Translator> translator, Report report,
                               int64_t copyWaitMs)
    : main_(main),
      config_(config),
      reader_(reader),
      translator_(std::move(translator)),
      report_(std::move(report)),
      copyWaitMs_(copyWaitMs),
      timeout_(main) {
  // The flow takes this translator's answers; with no translator, every hcTrans ends in kNoEngine.
  if (translator_) translator_->set_delegate(this);
}

SelectTextFlow::~SelectTextFlow() {
  // Ending the token first means a selection read that completes later skips hcTrans. Resetting
  // the translator here, while report_ and timeout_ still exist, cancels its in-flight requests
  // before those members go.
  alive_.end();
  translator_.reset();
}

void SelectTextFlow::startHC() {
  report_({}, {}, kWaiting);
  // The read replaces the fixed pause before the copied text is taken: the reader waits for the
  // copy itself, at most the same delay.
  reader_.read(main_, copyWaitMs_,
               [this, alive = alive_.watch()](const platform::SelectionReader::Result& selection) {
                 // The flow may be gone by the time the reader answers; the watched token has then
                 // expired and the result is dropped.
                 if (!alive.expired()) hcTrans(selection);
               });
}

void SelectTextFlow::hcTrans(const platform::SelectionReader::Result& selection) {
  using Outcome = platform::SelectionReader::Outcome;
  if (!translator_) {
    log(15, "翻译引擎初始化错误");
    report_({}, {}, kNoEngine);
    return;
  }
  if (selection.outcome == Outcome::Failed) {
    log(15, "获取划词文本错误 " + selection.problem);
    report_({}, {}, kNothingSelected);
    return;
  }
  if (selection.outcome == Outcome::TooLong) {
    report_({}, {}, kTooLong);
    log(9, "单次划词长度超出范围");
    return;
  }
  if (selection.outcome == Outcome::Terminal) {
    // A Control+C would interrupt the program running in it.
    log(9, "终端窗口不发送复制键");
  }
  // A Terminal outcome supplies no text here, so it ends below as kNothingSelected.
  const std::string text = selection.outcome == Outcome::Text
                               ? QvUtils::removeSpecialchar(selection.text)
                               : std::string();
  if (text.empty()) {
    report_({}, {}, kNothingSelected);
    log(9, "划词文本为空");
    return;
  }
  // Example: 1499 units pass and 1500 are refused as kTooLong; an emoji counts as two units.
  if (utf16Units(text) >= kMaxUnits) {
    report_({}, {}, kTooLong);
    log(9, "单次划词长度超出范围");
    return;
  }
  const Direction d = direction(text, config_);
  translator_->trans(text, kSelectTextTranslation, false, d.from, d.to);
  // The guard is scheduled after trans because every answer reaches traText or traFailed later on
  // the loop, even those posted by answerLater, and those calls cancel it.
  addHCTimeOut();
}

SelectTextFlow::Direction SelectTextFlow::direction(const std::string& text,
                                                    const QvConfig& config) {
  const auto chToEn = config.getConfig("ch_to_en");
  // Any stored value other than "1" uses the page's select-text choices; an absent value or "1"
  // picks the direction from the text.
  if (chToEn && *chToEn != "1") {
    return {QvUtils::getBaiduFromLanValue(config.getConfig("asrLan_hc")).language,
            QvUtils::getBaiduToLanValue(config.getConfig("traLan_hc")).language};
  }
  const auto chinese = static_cast<std::size_t>(QvUtils::getChineseCharNum(text));
  const std::size_t units = utf16Units(text);
  const std::size_t others = units > chinese ? units - chinese : 0;
  // Example: "你好 world" has 8 units. If 2 are counted as Chinese, 2 < 6 gives en to zh; a tie goes
  // to zh to en.
  if (chinese < others) return {"en", "zh"};
  return {"zh", "en"};
}

std::size_t SelectTextFlow::utf16Units(const std::string& utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // Example: "中a😀" counts 1 + 1 + 2 = 4. Only the lead bytes 0xE4, 0x61 and 0xF0 are counted;
    // continuation bytes are skipped.
    units += c >= 0xF0 ? 2 : 1;        // beyond the Basic Multilingual Plane: a surrogate pair
  }
  return units;
}

void SelectTextFlow::addHCTimeOut() {
  timeout_.schedule(kTimeoutMs, [this] { HCTimeOut(); });
}

void SelectTextFlow::removeHCTimeOut() {
  timeout_.cancel();
}

void SelectTextFlow::HCTimeOut() {
  log(15, "划词翻译超时");
  report_({}, {}, kTimeout);
}

void SelectTextFlow::traText(const std::string& text, const std::string& originalText, int32_t type,
                             bool /*last*/) {
  // Voice answers do not belong to this flow, so they leave the guard and the window alone.
  if (type == kVoiceTranslation) return;
  removeHCTimeOut();
  log(9, "划词翻译结果  " + text);
  report_(text, originalText, kReady);
}

void SelectTextFlow::traFailed(const std::string& /*reason*/, const std::string& /*originalText*/,
                               int32_t type, bool /*last*/) {
  if (type == kVoiceTranslation) return;
  // The client has logged why; the window shows its error line instead of waiting for the guard.
  removeHCTimeOut();
  // kNoEngine also serves as the failure report; the reason itself is not passed on.
  report_({}, {}, kNoEngine);
}
