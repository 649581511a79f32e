#pragma once

#include <QPointer>
#include <QWidget>

#include "app/AppPorts.h"
#include "core/NotificationCenter.h"

class QLabel;
class QPushButton;

// The low-battery hint: "设备电量低，请及时充电！" near the top right of the main screen, shown
// on "battery_low" without taking the focus; "知道了" hides it.
class BatteryHintWindow final : public BatteryHintPort {
 public:
  static constexpr int kFromRight = 360;
  static constexpr int kFromTop = 120;

  BatteryHintWindow();
  ~BatteryHintWindow() override;

  void show() override;
  void click();
  QWidget* window() const { return window_; }

 private:
  QPointer<QWidget> window_;
};

// The firmware update hint: for an offer, the model with the installed and the newest version
// and "关闭" / "立即更新" (which posts "device_update_start"); otherwise the record's message
// and "关闭".
class DeviceUpdateHintWindow final : public DeviceUpdateHintPort {
 public:
  explicit DeviceUpdateHintWindow(core::NotificationCenter& center);
  ~DeviceUpdateHintWindow() override;

  void show(const DeviceInfo& info) override;
  // "立即更新" (true) or "关闭".
  void mBtnClickAction(bool update);
  QWidget* window() const { return window_; }

 private:
  core::NotificationCenter& center_;
  DeviceInfo info_;
  QPointer<QWidget> window_;
  QLabel* text_ = nullptr;
  QPushButton* update_ = nullptr;
};
