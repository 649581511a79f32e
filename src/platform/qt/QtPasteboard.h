#pragma once

#include "platform/Pasteboard.h"

namespace platform {

// The clipboard through QClipboard. Main thread only: on X11 the clipboard is served by the event
// loop when another application pastes.
class QtPasteboard final : public Pasteboard {
 public:
  void setString(const std::string& utf8) override;
  std::optional<std::string> string() const override;
  // The PNG's own bytes go out as image/png, so a paste gets exactly what was encoded.
  bool setPng(const std::vector<uint8_t>& png) override;
};

}  // namespace platform
