#pragma once

#include <string>
#include <vector>

#include "core/QvConfig.h"

// What the control page shows; the Qt view implements it.
class ControlPageView {
 public:
  virtual ~ControlPageView() = default;
  virtual void setModeOn(bool on) = 0;
};

// The control page's logic: the switch that gives the voice key to voice control ("type" = "2")
// and the sample commands. The switch only turns on: choosing typing or translation on their
// pages takes the key away again. Main thread.
class ControlPageModel {
 public:
  ControlPageModel(QvConfig& config, ControlPageView& view) : config_(config), view_(view) {}

  void setData();
  void imageClick();

  // What the scenes understand, as the user would say it.
  static const std::vector<std::string>& sampleCommands();

 private:
  QvConfig& config_;
  ControlPageView& view_;
};
