#pragma once

#include <string>

// The permissions window as its controller drives it. Rows: 0 typing ("辅助功能"), 1 devices
// ("输入监控"), 2 screen ("屏幕录制").
class PremissionView {
 public:
  virtual ~PremissionView() = default;
  // granted: the done mark instead of "添加"; note: what is missing, under the description.
  virtual void setRowState(int row, bool granted, const std::string& note) = 0;
  // The checked row, and the illustration shown for it.
  virtual void selectRow(int row) = 0;
  // The text under the rows: how to fix the selected row (a command to copy, an explanation).
  virtual void showFix(const std::string& text) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // False once hidden or closed by the user.
  virtual bool isShowing() const = 0;
};
