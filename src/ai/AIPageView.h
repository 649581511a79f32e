#pragma once

#include <array>
#include <string>

// The AI page ("Zentik") as its model drives it. Main loop only.
class AIPageView {
 public:
  virtual ~AIPageView() = default;
  // No device: the no-device view shows, the tabs, hints, picture and the button hide.
  virtual void setNoDevice(bool noDevice) = 0;
  // Tab i (0 to 7): its title, whether it shows, whether it is the selected one (underlined).
  virtual void setTab(int index, const std::string& title, bool visible, bool selected) = 0;
  virtual void setHints(const std::array<std::string, 4>& lines) = 0;
  // An image name, or "" for none.
  virtual void setPicture(const std::string& image) = 0;
};
