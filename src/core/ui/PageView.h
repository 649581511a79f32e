#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "core/DeviceInfo.h"

class QvHidDevice;

// A right-hand page of the main window. Pages override what they answer to.
class PageView : public QWidget {
 public:
  using QWidget::QWidget;

  virtual void initView() {}
  virtual void cancelView() {}
  virtual void refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& /*devices*/) {}
  virtual void refreshA5(bool /*hasA5Device*/) {}
  virtual void checkAIDevice(bool /*hasAIDevice*/) {}
  virtual void refreshUpdatePro(const DeviceInfo& /*progress*/) {}
};
