#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceInfo.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

class QvConfig;
class QvHidDevice;
namespace core {
class NotificationCenter;
}

// What the device page shows, all of it, for one moment.
struct DevicePageState {
  enum class Layout { noDevice, mouse, keyboard };
  static constexpr std::size_t kTabs = 8;
  static constexpr std::array<int, 5> kDpiChoices = {800, 1200, 1600, 2400, 4000};

  std::array<std::string, kTabs> tabTitles;  // empty: the tab is hidden
  std::size_t selected = 0;
  Layout layout = Layout::noDevice;
  std::string name;             // "model(蓝牙|接收器)"
  bool showsStatusRows = true;  // battery, warning switch and version (not for the KP1)
  std::string batteryText;      // "80%"
  std::string batteryImage;     // battery_1 (full) .. battery_5 (below 20 %)
  std::string switchImage;      // switch_open_icon / switch_close_icon
  bool offers4000 = true;
  int markedDpi = 0;         // 0: no choice marked
  std::string versionLabel;  // "鼠标固件版本" / "键盘固件版本"
  std::string version;
  std::string updateButton;  // "检测更新" or "更新进度:N％"
  std::string image;         // the device picture's artwork name

  bool operator==(const DevicePageState&) const = default;
};

// Draws a state.
class DevicePageView {
 public:
  virtual ~DevicePageView() = default;
  virtual void showState(const DevicePageState& state) = 0;
};

// The device page's logic (QvDeviceView draws it): the tabs of up to eight devices, the selected
// device's battery, warning switch, DPI and firmware version, the DPI and update buttons, and the
// 300-second device-list refresh. Main loop only.
class DevicePageModel {
 public:
  static constexpr int64_t kRefreshMs = 300'000;
  // Battery, DPI, version and progress change under the page: it reads them again this often.
  static constexpr int64_t kRedrawMs = 1000;

  DevicePageModel(QvConfig& config, core::NotificationCenter& center, platform::Loop& loop,
                  DevicePageView& view);
  ~DevicePageModel();
  DevicePageModel(const DevicePageModel&) = delete;
  DevicePageModel& operator=(const DevicePageModel&) = delete;

  // Starts the refresh timer (its first tick asks for the list at once) and the redraw timer.
  void initView();
  void cancelView();
  void queryDevice();
  void refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices);
  void deviceClick(std::size_t tab);
  void checkClick(int dpi);
  void mouseUpdate();
  void batteryHintChange();
  void refreshUpdatePro(const DeviceInfo& progress);

  const DevicePageState& state() const { return state_; }
  std::size_t selected() const { return select_; }

  // The battery picture for a percentage.
  static std::string batteryImage(int64_t percent);

 private:
  // Shows the devices' current values; the view is told only when something changed.
  void redraw(bool force = false);
  // Shows a state unless it is the one shown (force: always); the console gets a line for it.
  void present(const DevicePageState& state, bool force);
  QvHidDevice* selectedDevice() const;

  QvConfig& config_;
  core::NotificationCenter& center_;
  platform::Loop& loop_;
  DevicePageView& view_;
  std::vector<std::shared_ptr<QvHidDevice>> deviceArr_;
  std::size_t select_ = 0;
  DevicePageState state_;
  platform::TimerHandle refresh_;
  platform::TimerHandle redraw_;
  platform::LifetimeToken alive_;
};

// The firmware update hint: its text and whether it offers "立即更新".
struct DeviceUpdateHintText {
  std::string text;
  bool offersUpdate = false;
  static DeviceUpdateHintText of(const DeviceInfo& info);
};
