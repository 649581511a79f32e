#pragma once

#include <string>
#include <vector>

// The translation page as its model drives it. Main thread only.
class TranslatePageView {
 public:
  virtual ~TranslatePageView() = default;
  virtual void setModeOn(bool on) = 0;
  virtual void setModeVisible(bool visible) = 0;
  // The chosen language's name in the drop-down of that tag.
  virtual void setDropDownText(int tag, const std::string& name) = 0;
  // The "中英互译" switch; while it is on the select-text drop-downs cannot be clicked.
  virtual void setChToEn(bool on) = 0;
  virtual void openDropDownList(int tag, const std::vector<std::string>& rows) = 0;
  virtual void closeDropDownList() = 0;
};
