// Language tables: the display lists the pages show, and the records the services need.
#include "core/LanguageTable.h"
#include "core/QvUtils.h"

namespace {

// One row of the dictation table: the name the pages show and the record the services get. Row 0
// is the fallback for the dictation lookups below.
struct AsrRow {
  std::string name;
  AsrLanguage record;
};

// Built on the first call and kept for the run, so the display list and the records come from one
// table.
const std::vector<AsrRow>& asrRows() {
  static const std::vector<AsrRow> rows = {
      {"中文", {"zh_cn", "mandarin", "zh"}},   {"英语", {"en_us", "mandarin", "en"}},
      {"四川话", {"zh_cn", "lmz", "zh"}},      {"河南话", {"zh_cn", "henanese", "zh"}},
      {"粤语", {"zh_cn", "cantonese", "yue"}},
  };
  return rows;
}

// Copies one string member of every row, in row order, so position i of the result always comes
// from row i of the source.
template <typename T>
std::vector<std::string> column(const std::vector<T>& rows, std::string T::*member) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const T& row : rows) out.push_back(row.*member);
  return out;
}

// The row an index text selects; none when it is absent or outside the list.
std::optional<std::size_t> rowOf(const std::optional<std::string>& index, std::size_t size) {
  if (!index) return std::nullopt;
  const int64_t value = QvUtils::integerValue(*index);
  // Example: with five rows, "4" gives row 4, "7" or "-1" gives none, and "2x" reads as 2 because
  // integerValue stops at the first non-digit.
  if (value < 0 || static_cast<uint64_t>(value) >= size) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

const std::vector<std::string>& QvUtils::getAsrLanList() {
  static const std::vector<std::string> names = column(asrRows(), &AsrRow::name);
  return names;
}

std::string QvUtils::getAsrLanShow(const std::optional<std::string>& index) {
  const auto row = rowOf(index, getAsrLanList().size());
  // An absent or out-of-range index shows row 0's name.
  return getAsrLanList()[row.value_or(0)];
}

AsrLanguage QvUtils::getIFlyAsrLanValue(const std::optional<std::string>& index) {
  const auto row = rowOf(index, getAsrLanList().size());
  if (!row) return asrRows()[0].record;
  // Matched by display name, so the list and the records must change together.
  const std::string& name = getAsrLanList()[*row];
  // If two rows share a name, the first one wins.
  for (const AsrRow& r : asrRows()) {
    if (r.name == name) return r.record;
  }
  return asrRows()[0].record;
}

AsrLanguage QvUtils::getAILanValue() {
  // A fixed record, equal to row 0's but written out separately, so editing the table does not
  // change it.
  return {"zh_cn", "mandarin", "zh"};
}

const std::vector<std::string>& QvUtils::getHCAsrLanList() {
  static const std::vector<std::string> names = {"自动检测", "中文", "英语"};
  return names;
}

// Parallel to getHCAsrLanList by position: code i belongs to name i.
const std::vector<std::string>& QvUtils::getHCAsrLanValueList() {
  static const std::vector<std::string> codes = {"auto", "zh", "en"};
  return codes;
}

TraLanguage QvUtils::getBaiduFromLanValue(const std::optional<std::string>& index) {
  const auto row = rowOf(index, getHCAsrLanValueList().size());
  // Example: "1" gives "zh"; an absent index or "5" gives "auto".
  return {row ? getHCAsrLanValueList()[*row] : "auto"};
}

const std::vector<std::string>& QvUtils::getTraLanList() {
  static const std::vector<std::string> names =
      column(core::translationTargets(), &core::LanguageRow::name);
  return names;
}

// Built from the same rows as getTraLanList, so names and codes line up by position.
const std::vector<std::string>& QvUtils::getTraLanValueList() {
  static const std::vector<std::string> codes =
      column(core::translationTargets(), &core::LanguageRow::code);
  return codes;
}

TraLanguage QvUtils::getBaiduToLanValue(const std::optional<std::string>& index) {
  const auto row = rowOf(index, getTraLanValueList().size());
  return {row ? getTraLanValueList()[*row] : "en"};
}

std::string QvUtils::getLanShow(const std::optional<std::string>& index,
                                const std::vector<std::string>& from) {
  // Unlike rowOf, an absent index reads as row 0 here. An index out of range, including any index
  // into an empty list, gives the empty string.
  const int64_t value = index ? integerValue(*index) : 0;
  if (value < 0 || static_cast<uint64_t>(value) >= from.size()) return {};
  return from[static_cast<std::size_t>(value)];
}
