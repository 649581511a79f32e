/*
 * Holds the device page's logic. It keeps the device list and the selected tab, builds a
 * DevicePageState from the selected device and the config, and hands that state to the view only
 * when it differs from the last one shown, or when forced. initView starts two repeating timers on
 * the loop: one posts a device-count query notification and the other redraws. Tab clicks, DPI
 * choices, the battery hint toggle and pushed data (the device list and update progress) all end
 * in present.
 */
#include "device/DevicePageModel.h"

#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"
#include "device/QvHidDevice.h"

namespace {
std::string progressText(int64_t percent) {
  // The percentage is not clamped: 42 gives the prefix followed by 42 and a full-width percent
  // sign.
  return "更新进度:" + std::to_string(percent) + "％";
}
}  // namespace

DevicePageModel::DevicePageModel(QvConfig& config, core::NotificationCenter& center,
                                 platform::Loop& loop, DevicePageView& view)
    : config_(config), center_(center), loop_(loop), view_(view) {}

DevicePageModel::~DevicePageModel() {
  // The token is ended first, so a timer callback that still runs finds its watch expired and does
  // nothing.
  alive_.end();
  refresh_.cancel();
  redraw_.cancel();
}

void DevicePageModel::initView() {
  redraw(true);
  // Timers start only once. A second initView while they run redraws the page but adds no second
  // pair of timers.
  if (refresh_.isPending()) return;
  platform::LifetimeToken::Watch alive = alive_.watch();
  // Each callback checks the lifetime watch before touching this, because a callback may run after
  // the model is destroyed.
  refresh_ = loop_.repeat(kRefreshMs, [this, alive] {
    if (!alive.expired()) queryDevice();
  });
  redraw_ = loop_.repeat(kRedrawMs, [this, alive] {
    if (!alive.expired()) redraw();
  });
}

void DevicePageModel::cancelView() {
  refresh_.cancel();
  redraw_.cancel();
}

void DevicePageModel::queryDevice() {
  center_.post("device_num_change");
}

void DevicePageModel::refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices) {
  deviceArr_ = devices;
  // The selection falls back to the first tab when the list shrinks below it. An empty list leaves
  // select_ at 0 with no selected device.
  if (select_ >= deviceArr_.size()) select_ = 0;
  redraw(true);
}

void DevicePageModel::deviceClick(std::size_t tab) {
  // Clicks beyond the tab count, beyond the devices present, or on the tab already selected are
  // ignored.
  if (tab >= DevicePageState::kTabs || tab >= deviceArr_.size() || tab == select_) return;
  select_ = tab;
  redraw(true);
}

QvHidDevice* DevicePageModel::selectedDevice() const {
  return select_ < deviceArr_.size() ? deviceArr_[select_].get() : nullptr;
}

void DevicePageModel::checkClick(int dpi) {
  QvHidDevice* device = selectedDevice();
  if (!device) return;
  device->sendDpi(std::to_string(dpi));
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "鼠标dpi设置  " + std::to_string(dpi));
  // The chosen DPI is marked at once on a copy of the shown state, without a full redraw. The next
  // redraw reads the device's own dpi again.
  DevicePageState marked = state_;
  marked.markedDpi = dpi;
  present(marked, false);
}

void DevicePageModel::mouseUpdate() {
  QvHidDevice* device = selectedDevice();
  // A version check is requested only while no update runs, which is signalled by a progress of
  // -1.
  if (device && device->updateProgress() == -1) device->getNETDeviceVersion();
}

void DevicePageModel::batteryHintChange() {
  // Flips the stored switch and logs the new setting. The unforced redraw still reaches the view,
  // because the switch image changes.
  const bool on = config_.isOn("battery_hint_switch");
  config_.setOn("battery_hint_switch", !on);
  QvUtils::sendLog(1, QvUtils::getSystemTime(), on ? "关闭鼠标低电量提醒" : "开启鼠标低电量提醒");
  redraw();
}

void DevicePageModel::refreshUpdatePro(const DeviceInfo& progress) {
  QvHidDevice* device = selectedDevice();
  // Progress is ignored unless the selected device has a model and its id matches progress.D_ID,
  // so another device's progress never replaces the button text.
  if (!device || !device->deviceType() || device->idAdr() != progress.D_ID) return;
  DevicePageState shown = state_;
  shown.updateButton = progressText(progress.PRO);
  present(shown, false);
}

// Maps percentage bands to images: 100 and above gives battery_1, 80 gives battery_2, 60 gives
// battery_3, 30 gives battery_4, and 19 or a negative value gives battery_5.
std::string DevicePageModel::batteryImage(int64_t percent) {
  if (percent >= 100) return "battery_1";
  if (percent >= 75) return "battery_2";
  if (percent >= 50) return "battery_3";
  if (percent >= 20) return "battery_4";
  return "battery_5";
}

void DevicePageModel::redraw(bool force) {
  DevicePageState s;
  s.selected = select_;
  for (std::size_t i = 0; i < deviceArr_.size() && i < DevicePageState::kTabs; ++i) {
    const std::optional<std::string>& model = deviceArr_[i]->deviceType();
    // Tabs are titled only for models longer than one character, and only up to kTabs of them.
    if (model && model->size() > 1) s.tabTitles[i] = DeviceModels::withoutBrand(*model);
  }
  const QvHidDevice* device = selectedDevice();
  const std::optional<std::string> model = device ? device->deviceType() : std::nullopt;
  // Without a model of at least 8 characters, or when the not-connected text is shown, only the
  // tab titles and the selection are filled; everything else keeps the state's defaults.
  if (!model || model->size() < 8 || *model == "未连接设备") {
    present(s, force);
    return;
  }
  const bool keyboard = DeviceModels::isKeyboard(model);
  s.layout = keyboard ? DevicePageState::Layout::keyboard : DevicePageState::Layout::mouse;
  s.name = *model + "(" + (device->isBle() ? "蓝牙" : "接收器") + ")";
  // The status rows are hidden for one keyboard model.
  s.showsStatusRows = *model != "Quorvel KP1";
  const int64_t battery = QvUtils::integerValue(device->battery());
  s.batteryText = std::to_string(battery) + "%";
  s.batteryImage = batteryImage(battery);
  s.switchImage = config_.isOn("battery_hint_switch") ? "switch_open_icon" : "switch_close_icon";
  s.versionLabel = keyboard ? "键盘固件版本" : "鼠标固件版本";
  s.version = device->version();
  s.offers4000 = !DeviceModels::lacksDpi4000(model);
  const int64_t dpi = device->dpi();
  // markedDpi is set only when the device's dpi is one of kDpiChoices. A device at 4000 on a model
  // without that choice is shown as 2400.
  for (int choice : DevicePageState::kDpiChoices) {
    if (dpi == choice) s.markedDpi = choice;
  }
  if (dpi == 4000 && !s.offers4000) s.markedDpi = 2400;
  const int64_t progress = device->updateProgress();
  s.updateButton = progress == -1 ? "检测更新" : progressText(progress);
  if (*model == "Quorvel KP1") {
    s.image = "kp1_icon";
  } else if (*model == "Quorvel KP5 Pro") {
    s.image = "kp5p_icon";
  } else if (DeviceModels::isTessalyA5AI(model)) {
    s.image = "tessaly_a5ai_icon";
  } else {
    s.image = "mouse_icon";
  }
  present(s, force);
}

void DevicePageModel::present(const DevicePageState& s, bool force) {
  // An unforced call with an unchanged state does nothing, so the repeating redraw reaches the
  // view only when something differs. A forced call always re-sends the state.
  if (!force && s == state_) return;
  // The state is logged only when a device is shown.
  if (s.layout != DevicePageState::Layout::noDevice) {
    QvUtils::M_LOG("device page " + s.name + " " + s.batteryText + " dpi " +
                   std::to_string(s.markedDpi) + " version " + s.version + " " + s.updateButton);
  }
  state_ = s;
  view_.showState(state_);
}

// Type 1 gives a three-line hint with the device type and the local and service versions, flagged
// true. Any other type passes the message through, flagged false.
DeviceUpdateHintText DeviceUpdateHintText::of(const DeviceInfo& info) {
  if (info.type == 1) {
    return {info.D_Type + "\n当前固件版本：" + info.localVersion + "\n最新固件版本：" +
                info.serviceVersion,
            true};
  }
  return {info.message, false};
}
