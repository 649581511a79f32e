#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "platform/Loop.h"
#include "translate/page/TranslatePageView.h"

// The translation page's settings: the voice key's translation mode, the four language choices
// and the automatic Chinese/English direction of select-text translation. Reads the store into
// the page and writes each change at once, with its log line. Main thread.
class TranslatePageModel {
 public:
  // Tags of the four drop-downs.
  enum Tag : int {
    kAsrTag = 0,    // spoken language of voice translation
    kTraTag = 1,    // target of voice translation
    kHCAsrTag = 2,  // source of select-text translation
    kHCTraTag = 3,  // target of select-text translation
  };
  static constexpr int64_t kQueryIntervalMs = 5000;
  static constexpr int64_t kOpenDelayMs = 300;
  static constexpr int64_t kCloseDelayMs = 200;

  TranslatePageModel(QvConfig& config, core::NotificationCenter& center, platform::Loop& loop,
                     TranslatePageView& view);

  // Fills the page and starts asking every 5 s whether an A5-family device is connected.
  void start();
  // The page is left: stops the query timer and any pending list.
  void cancelView();
  void setData();
  void refreshData(bool hasA5Device);

  void imageClick();
  void changeCHTranEN();
  void dropDownClick(int tag);
  void dropDownSelect(int64_t index, const std::string& value, int tag);
  void removeDropDownView();
  // The list closed by itself (a click outside it).
  void listHidden();

  bool isListOpen() const { return openTag_.has_value(); }
  // "ch_to_en": absent or "1" is the automatic direction, as select-text translation reads it.
  bool chToEnOn() const;

  // The stored key, display list and absent-value name of a drop-down.
  static const char* keyOf(int tag);
  static const std::vector<std::string>& rowsOf(int tag);
  static std::string shownName(const std::optional<std::string>& stored, int tag);

 private:
  void openList(int tag);

  QvConfig& config_;
  core::NotificationCenter& center_;
  platform::Loop& loop_;
  TranslatePageView& view_;
  platform::TimerHandle query_;
  platform::DelayedCall pendingOpen_;
  platform::DelayedCall pendingClose_;
  std::optional<int> openTag_;
};
