/*
 * Connects the translation page to the settings store. setData fills the view from QvConfig, the
 * click handlers write each change back at once and log it, and start posts a device query every 5
 * s. Drop-down lists open after a 300 ms delay and close 200 ms after a choice, with openTag_
 * recording which one is open. cancelView stops both delays and the query timer.
 */
#include "translate/page/TranslatePageModel.h"

#include "core/QvUtils.h"

namespace {

void log(int64_t type, const std::string& text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

bool validTag(int tag) {
  // Accepts 0 through 3, the indexes that the key, name and log tables below are built for.
  return tag >= TranslatePageModel::kAsrTag && tag <= TranslatePageModel::kHCTraTag;
}

}  // namespace

TranslatePageModel::TranslatePageModel(QvConfig& config, core::NotificationCenter& center,
                                       platform::Loop& loop, TranslatePageView& view)
    : config_(config),
      center_(center),
      loop_(loop),
      view_(view),
      pendingOpen_(loop),
      pendingClose_(loop) {}

const char* TranslatePageModel::keyOf(int tag) {
  static const char* const kKeys[] = {"asrLan_tra", "traLan", "asrLan_hc", "traLan_hc"};
  // The tag is not checked here: callers pass either a tag that validTag accepted or the setData
  // loop's 0 to 3.
  return kKeys[tag];
}

const std::vector<std::string>& TranslatePageModel::rowsOf(int tag) {
  if (tag == kAsrTag) return QvUtils::getAsrLanList();
  if (tag == kHCAsrTag) return QvUtils::getHCAsrLanList();
  return QvUtils::getTraLanList();
}

std::string TranslatePageModel::shownName(const std::optional<std::string>& stored, int tag) {
  // The names of the rows the clients fall back to when nothing is stored.
  static const char* const kAbsent[] = {"中文", "英语", "自动检测", "英语"};
  // Example: with nothing stored for kHCAsrTag, the drop-down shows "自动检测".
  if (!stored) return kAbsent[tag];
  std::string name = QvUtils::getLanShow(stored, rowsOf(tag));
  // A hand-edited index outside the list: the clients use the absent-value row, so show it.
  return name.empty() ? kAbsent[tag] : name;
}

bool TranslatePageModel::chToEnOn() const {
  const auto value = config_.getConfig("ch_to_en");
  return !value || *value == "1";
}

void TranslatePageModel::start() {
  setData();
  // Cancelling first keeps a second start from leaving two query timers running.
  query_.cancel();
  query_ = loop_.repeat(kQueryIntervalMs, [this] { center_.post("query_a5_a5b_a5p"); });
}

void TranslatePageModel::cancelView() {
  query_.cancel();
  pendingOpen_.cancel();
  pendingClose_.cancel();
}

void TranslatePageModel::setData() {
  const auto type = config_.getConfig("type");
  view_.setModeOn(type && *type == "1");
  for (int tag = kAsrTag; tag <= kHCTraTag; ++tag) {
    view_.setDropDownText(tag, shownName(config_.getConfig(keyOf(tag)), tag));
  }
  view_.setChToEn(chToEnOn());
}

void TranslatePageModel::refreshData(bool hasA5Device) {
  view_.setModeVisible(hasA5Device);
}

void TranslatePageModel::imageClick() {
  const auto type = config_.getConfig("type");
  if (type && *type == "1") return;  // turned off by choosing another mode on its page
  config_.setConfig("type", "1");
  view_.setModeOn(true);
  log(1, "语音键切换到翻译模式");
}

void TranslatePageModel::changeCHTranEN() {
  const bool on = chToEnOn();
  // Flips the stored value; an absent value counts as on, so the first click stores "0".
  config_.setConfig("ch_to_en", on ? "0" : "1");
  view_.setChToEn(!on);
  log(9, on ? "关闭中英互译" : "打开中英互译");
}

void TranslatePageModel::dropDownClick(int tag) {
  if (!validTag(tag)) return;
  // While a list is open, any drop-down click closes it instead of opening another.
  if (openTag_) {
    pendingOpen_.cancel();
    openTag_.reset();
    view_.closeDropDownList();
    return;
  }
  // The select-text languages are fixed while the direction is automatic.
  if ((tag == kHCAsrTag || tag == kHCTraTag) && chToEnOn()) return;
  // openTag_ is set only when openList runs, so during the 300 ms delay the list does not yet
  // count as open.
  pendingOpen_.schedule(kOpenDelayMs, [this, tag] { openList(tag); });
}

void TranslatePageModel::openList(int tag) {
  // Cancelling the close keeps a close still scheduled from an earlier choice from shutting the
  // list just opened.
  pendingClose_.cancel();
  openTag_ = tag;
  view_.openDropDownList(tag, rowsOf(tag));
}

void TranslatePageModel::dropDownSelect(int64_t index, const std::string& value, int tag) {
  // Rejects an index outside the tag's list, so no out-of-range row reaches the store; the stored
  // value is the row index as text, e.g. "2".
  if (!validTag(tag) || index < 0 || static_cast<uint64_t>(index) >= rowsOf(tag).size()) return;
  config_.setConfig(keyOf(tag), std::to_string(index));
  view_.setDropDownText(tag, value);
  static const char* const kLogs[] = {"切换翻译模式识别语种 ", "切换翻译语种  ",
                                      "切换划词翻译识别语种  ", "切换划词翻译翻译语种  "};
  log(9, kLogs[tag] + value);
  removeDropDownView();
}

void TranslatePageModel::removeDropDownView() {
  pendingClose_.schedule(kCloseDelayMs, [this] {
    openTag_.reset();
    view_.closeDropDownList();
  });
}

// The list is already gone, so any scheduled close is dropped and only the state is reset.
void TranslatePageModel::listHidden() {
  pendingClose_.cancel();
  openTag_.reset();
}
