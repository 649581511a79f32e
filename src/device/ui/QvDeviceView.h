#pragma once

#include <QLabel>
#include <QPushButton>
#include <array>
#include <map>

#include "core/QvConfig.h"
#include "core/ui/PageView.h"
#include "core/ui/QvImageSwitch.h"
#include "device/DevicePageModel.h"

// The device page ("设备"): a tab per connected device, and for the selected one its name and
// link, battery, low-battery warning switch, DPI choice and firmware version with "检测更新".
// Draws what DevicePageModel decides; clicks go to the model.
class QvDeviceView final : public PageView, private DevicePageView {
 public:
  QvDeviceView(QvConfig& config, core::NotificationCenter& center, platform::Loop& loop,
               QWidget* parent = nullptr);
  ~QvDeviceView() override;

  void initView() override;
  void cancelView() override { model_.cancelView(); }
  void refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices) override {
    model_.refreshData(devices);
  }
  void refreshUpdatePro(const DeviceInfo& progress) override { model_.refreshUpdatePro(progress); }

  DevicePageModel& model() { return model_; }

 private:
  void showState(const DevicePageState& state) override;
  QWidget* buildHeader();
  QWidget* buildTabs();
  QWidget* buildNoDevice();
  QWidget* buildDetails();
  void addRow(const char* labelText, QWidget* value, QLabel*& label);

  DevicePageModel model_;
  std::array<QPushButton*, DevicePageState::kTabs> btnArr_{};
  std::array<QWidget*, DevicePageState::kTabs> btnBottomArr_{};
  QWidget* nullView_ = nullptr;
  QWidget* detailView_ = nullptr;
  QWidget* rows_ = nullptr;
  QLabel* nameValue_ = nullptr;
  QLabel* batteryIcon_ = nullptr;
  QLabel* batteryValue_ = nullptr;
  QvImageSwitch* batterySwitch_ = nullptr;
  std::map<int, QPushButton*> dpiButtons_;
  QLabel* versionValue_ = nullptr;
  QPushButton* updateButton_ = nullptr;
  QLabel* deviceImage_ = nullptr;
  std::map<std::string, std::pair<QLabel*, QWidget*>> rowOf_;  // label and value of each row
};
