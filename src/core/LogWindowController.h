#pragma once

#include <deque>
#include <optional>
#include <string>

#include "core/LogInfo.h"
#include "core/NotificationCenter.h"

// What the log window shows for one record.
struct LogRow {
  std::string time;                 // "yyyy-MM-dd HH:mm:ss", local time
  std::optional<std::string> icon;  // "log_<type>" for types 0 to 17
  std::string message;              // on one line
};

// The window that draws the log. Implemented by the Qt view.
class LogWindowView {
 public:
  virtual ~LogWindowView() = default;
  virtual void reload() = 0;
  virtual void bringToFront() = 0;
};

// Keeps the newest records of the activity log for the log window; lives for the whole run and
// collects records whether or not its window is open.
class LogWindowController {
 public:
  static constexpr std::size_t kMaxRecords = 199;

  explicit LogWindowController(core::NotificationCenter& center) : center_(center) {}

  void setView(LogWindowView* view) { view_ = view; }
  void addLog(LogInfo record);
  void showWindow();
  // The window's about button.
  void about();

  const std::deque<LogInfo>& dataArray() const { return dataArray_; }
  static LogRow rowFor(const LogInfo& record);

 private:
  core::NotificationCenter& center_;
  LogWindowView* view_ = nullptr;
  std::deque<LogInfo> dataArray_;  // oldest first
};
