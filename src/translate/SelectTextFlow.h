#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/QvConfig.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/SelectionReader.h"
#include "translate/QvTranslateToolDelegate.h"
#include "translate/Translator.h"

// Select-text translation ("HC"): reads the text selected in the focused application, translates
// it and reports every state to the select-text window through report (result, original, kind).
// The window learns of a refusal, a failure and a late answer too: it is never left waiting.
//
// What runs where: everything on the main loop; the selection is read by the reader (which never
// blocks the loop), the request runs on the HttpClient's thread.
class SelectTextFlow final : private QvTranslateToolDelegate {
 public:
  enum Kind : int64_t {
    kWaiting = 0,
    kReady = 1,
    kNothingSelected = 2,
    kTooLong = 3,
    kNoEngine = 4,  // also a failed request
    kTimeout = 5,
  };
  using Report =
      std::function<void(const std::string& result, const std::string& original, int64_t kind)>;

  static constexpr int64_t kCopyDelayMs = 400;
  static constexpr int64_t kTimeoutMs = 8000;
  static constexpr std::size_t kMaxUnits = 1500;  // UTF-16 units; one fewer is accepted

  // translator may be none: every start then ends in kNoEngine. copyWaitMs: how long the
  // application may take to copy its selection.
  SelectTextFlow(platform::Loop& main, QvConfig& config, platform::SelectionReader& reader,
                 std::unique_ptr<Translator> translator, Report report,
                 int64_t copyWaitMs = kCopyDelayMs);
  ~SelectTextFlow() override;
  SelectTextFlow(const SelectTextFlow&) = delete;
  SelectTextFlow& operator=(const SelectTextFlow&) = delete;

  void startHC();

  struct Direction {
    std::string from;
    std::string to;
    bool operator==(const Direction&) const = default;
  };
  // "ch_to_en" absent or "1": Chinese to English unless Chinese characters are fewer than the
  // others; otherwise the select-text languages of the translation page.
  static Direction direction(const std::string& text, const QvConfig& config);
  static std::size_t utf16Units(const std::string& utf8);

 private:
  void hcTrans(const platform::SelectionReader::Result& selection);
  void addHCTimeOut();
  void removeHCTimeOut();
  void HCTimeOut();
  void traText(const std::string& text, const std::string& originalText, int32_t type,
               bool last) override;
  void traFailed(const std::string& reason, const std::string& originalText, int32_t type,
                 bool last) override;

  platform::Loop& main_;
  QvConfig& config_;
  platform::SelectionReader& reader_;
  std::unique_ptr<Translator> translator_;
  Report report_;
  const int64_t copyWaitMs_;
  platform::DelayedCall timeout_;
  platform::LifetimeToken alive_;
};
