#pragma once

#include <QLabel>
#include <QWidget>

#include "control/page/ControlPageModel.h"
#include "core/QvConfig.h"
#include "core/ui/PageView.h"
#include "core/ui/QvImageSwitch.h"

// The voice-control page ("智能模式"): the switch that gives the voice key to voice control and a
// scrolling list of commands to try.
class QvControlView final : public PageView, private ControlPageView {
 public:
  QvControlView(QvConfig& config, QWidget* parent = nullptr);

  void initView() override;

 private:
  void setModeOn(bool on) override;
  QWidget* buildHeader();
  QWidget* buildCommands();

  ControlPageModel model_;
  QvImageSwitch* controlOpenSwitch = nullptr;
};
