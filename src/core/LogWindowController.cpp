/*
 * Collects activity records in a bounded queue for the log window and tells an attached view to
 * reload after each one. rowFor turns a record into the time, icon and single-line text the view
 * draws.
 */
#include "core/LogWindowController.h"

#include "core/QvUtils.h"

void LogWindowController::addLog(LogInfo record) {
  // At most 199 records are kept, so the 200th addition drops the oldest.
  dataArray_.push_back(std::move(record));
  while (dataArray_.size() > kMaxRecords) dataArray_.pop_front();
  if (view_) view_->reload();
}

void LogWindowController::showWindow() {
  if (view_) view_->bringToFront();
}

void LogWindowController::about() {
  center_.post("show_about");
}

LogRow LogWindowController::rowFor(const LogInfo& record) {
  LogRow row;
  row.time = QvUtils::timeFormat(record.time, "yyyy-MM-dd HH:mm:ss");
  if (record.type >= 0 && record.type <= 17) row.icon = "log_" + std::to_string(record.type);
  row.message.reserve(record.message.size());
  for (char c : record.message) {
    // Line breaks are dropped, not replaced, so "a\r\nb" shows as "ab".
    if (c != '\n' && c != '\r') row.message.push_back(c);
  }
  return row;
}
