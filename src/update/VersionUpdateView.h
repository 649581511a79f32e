#pragma once

#include <string>

// The update prompt, as the controller drives it.
class VersionUpdateView {
 public:
  virtual ~VersionUpdateView() = default;
  // Shows the message with the buttons "取消" and "立即更新" (tag 1).
  virtual void showVersionUpdate(const std::string& message) = 0;
  virtual void hide() = 0;
};
