#pragma once

#include <cstdint>
#include <string>

// The select-text translation window (HCTransWindowControl) as the device manager feeds it. The
// translation subsystem implements it.
class SelectTextWindow {
 public:
  virtual ~SelectTextWindow() = default;
  virtual void setData(const std::string& originalData, const std::string& traData,
                       int64_t type) = 0;
};
