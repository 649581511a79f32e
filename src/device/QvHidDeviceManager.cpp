/*
 * Keeps the HID devices that match a vendor/product table. The backend's attach events queue
 * matching descriptions in m_disConnectList, and a main-loop timer opens the front one on each 2 s
 * tick into m_connectList, cancelling itself once the queue is empty. Removal drops a handle from
 * both lists and calls destory on its controllers, while disConnect clears everything and stops
 * the backend. The queries read only m_connectList. The c1 and hcResult calls go to the
 * hotkey-device controller and the select-text window once those are set.
 */
#include "device/QvHidDeviceManager.h"

#include <algorithm>

#include "core/CoreServices.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"

namespace {

struct Match {
  uint32_t vendorId;
  uint32_t productId;
};
// matches needs both ids to equal one entry, so a listed vendor with an unlisted product is
// rejected.
constexpr Match kMatchingTable[] = {{0x248A, 0x8100}, {0x248B, 0x8100}, {0x248B, 0x8266}};

void logInfo(int64_t type, const char* text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

}  // namespace

QvHidDeviceManager::QvHidDeviceManager(platform::HidBackend& backend, DeviceEnvironment environment)
    : backend_(backend), env_(std::move(environment)) {}

QvHidDeviceManager::~QvHidDeviceManager() {
  gcd_connect_device.cancel();
  if (started_) backend_.stop();
}

bool QvHidDeviceManager::matches(uint32_t vendorId, uint32_t productId) {
  return std::any_of(std::begin(kMatchingTable), std::end(kMatchingTable), [&](const Match& m) {
    return m.vendorId == vendorId && m.productId == productId;
  });
}

bool QvHidDeviceManager::init() {
  if (!backend_.start(*this)) {
    logInfo(0, "打开设备失败");
    return false;
  }
  started_ = true;
  // The connect timer's ticks fall on a 2 s grid from here, the first at once; a tick that finds
  // nothing waiting stops it and the next device found arms it again on the same grid, so an
  // idle program is not woken every 2 s for nothing.
  tickOrigin_ = QvUtils::getSystemTime();
  startConnectTicks(0);
  return true;
}

void QvHidDeviceManager::armConnectTimer() {
  if (!started_ || gcd_connect_device.isPending()) return;
  // Waits for the next grid tick instead of a full period. With tickOrigin_ 10000 and now 13500,
  // intoTick is 1500 and the delay 500, so ticks land at 14000, 16000 and so on. A negative
  // remainder, from a clock earlier than the origin, waits a full 2000. Nothing is armed before
  // init or while a timer is already pending.
  const int64_t intoTick = (QvUtils::getSystemTime() - tickOrigin_) % kConnectTickMs;
  startConnectTicks(intoTick < 0 ? kConnectTickMs : kConnectTickMs - intoTick);
}

void QvHidDeviceManager::startConnectTicks(int64_t delayMs) {
  platform::LifetimeToken::Watch alive = alive_.watch();
  auto tick = [this, alive] {
    if (!alive.expired()) connectDevice();
  };
  if (delayMs == 0) {
    gcd_connect_device = env_.mainLoop->repeat(kConnectTickMs, tick);
    return;
  }
  // The one-shot call replaces itself in gcd_connect_device with the repeating timer, so cancel
  // reaches whichever timer is current. Both steps check the lifetime watch.
  gcd_connect_device = env_.mainLoop->postDelayed(delayMs, [this, alive, tick] {
    if (!alive.expired()) gcd_connect_device = env_.mainLoop->repeat(kConnectTickMs, tick);
  });
}

void QvHidDeviceManager::setHotkeyDevice(std::unique_ptr<HotkeyDeviceControl> device) {
  C1Device = std::move(device);
}

void QvHidDeviceManager::setSelectTextWindow(std::unique_ptr<SelectTextWindow> window) {
  hcTraWindowTool = std::move(window);
}

void QvHidDeviceManager::hidDeviceAttached(const platform::HidDeviceDescription& device) {
  if (!matches(device.vendorId, device.productId)) return;
  // Drops the device's ordinary mouse and keyboard interfaces; keeps the vendor interface.
  if (device.maxInputReportSize < kMinReportSize || device.maxOutputReportSize < kMinReportSize) {
    return;
  }
  QvUtils::M_LOG("+++发现hid设备+++");
  // The pending list is made on the first match; pendingHandles answers empty until then.
  if (!m_disConnectList) m_disConnectList.emplace();
  m_disConnectList->push_back(device);
  logInfo(1, "检测到HID鼠标设备");
  armConnectTimer();
}

void QvHidDeviceManager::connectDevice() {
  if (!m_disConnectList || m_disConnectList->empty()) {
    gcd_connect_device.cancel();  // armed again by the next device found
    return;
  }
  QvUtils::M_LOG("+++设备连接+++");
  // First in, first out, one device per tick. The description is copied before erase removes it
  // from the list.
  const platform::HidDeviceDescription device = m_disConnectList->front();
  m_disConnectList->erase(m_disConnectList->begin());
  // A device that fails to open still enters the registry, as an inert controller whose isOpen and
  // isConnect are false.
  m_connectList.push_back(std::make_shared<QvHidDevice>(device, backend_, env_, this));
}

void QvHidDeviceManager::hidDeviceRemoved(platform::HidHandle handle) {
  if (m_disConnectList) {
    std::erase_if(*m_disConnectList, [&](const auto& d) { return d.handle == handle; });
  }
  if (m_connectList.empty()) return;
  const auto id = static_cast<int64_t>(handle);
  std::vector<std::shared_ptr<QvHidDevice>> removed;
  // Controllers are collected while being erased and have destory called afterwards; the shared
  // pointers in removed keep them alive until then. The notice is posted even when no controller
  // had this handle, but only if the registry was not empty.
  std::erase_if(m_connectList, [&](const std::shared_ptr<QvHidDevice>& device) {
    if (device->idAdr() != id) return false;
    removed.push_back(device);
    return true;
  });
  for (auto& device : removed) device->destory();
  core::CoreServices::current().center->post("device_num_change");
  logInfo(1, "HID鼠标设备拔出");
  QvUtils::M_LOG("+++设备拔出+++");
}

void QvHidDeviceManager::disConnect() {
  gcd_connect_device.cancel();
  for (auto& device : m_connectList) {
    // Only connected controllers get destory, but all are dropped. Clearing started_ makes
    // armConnectTimer a no-op until init runs again.
    if (device->isConnect()) device->destory();
  }
  m_connectList.clear();
  if (m_disConnectList) m_disConnectList->clear();
  if (started_) backend_.stop();
  started_ = false;
}

std::vector<std::shared_ptr<QvHidDevice>> QvHidDeviceManager::connectDevices() const {
  std::vector<std::shared_ptr<QvHidDevice>> list;
  for (const auto& device : m_connectList) {
    // A controller is listed only once it is connected and its model report has named a non-empty
    // model.
    if (device->isConnect() && device->deviceType() && !device->deviceType()->empty()) {
      list.push_back(device);
    }
  }
  return list;
}

bool QvHidDeviceManager::hasA5Device() const {
  return std::any_of(m_connectList.begin(), m_connectList.end(), [](const auto& device) {
    return device->isConnect() && DeviceModels::isA5Family(device->deviceType());
  });
}

bool QvHidDeviceManager::hasAIDevice() const {
  return std::any_of(m_connectList.begin(), m_connectList.end(), [](const auto& device) {
    // Unlike hasA5Device, this tests hasConnected instead of isConnect.
    return device->hasConnected() && DeviceModels::isTessalyA5AI(device->deviceType());
  });
}

void QvHidDeviceManager::asrInputTypeChange() {
  for (auto& device : m_connectList) device->stopAll();
  if (C1Device) C1Device->stopAll();
}

void QvHidDeviceManager::deviceUpdate(const DeviceInfo& info) {
  for (auto& device : m_connectList) {
    // Only the first controller with a matching id is updated. The environment's
    // startDeviceUpdate, when set, is used in place of the controller's own path, and an unknown
    // id does nothing.
    if (device->idAdr() != info.D_ID) continue;
    if (env_.startDeviceUpdate) {
      env_.startDeviceUpdate(*device, info);
    } else {
      device->startDeviceUpdate(info);
    }
    return;
  }
}

void QvHidDeviceManager::c1AsrDown() {
  if (C1Device) C1Device->asrDown();
}

void QvHidDeviceManager::c1AsrUp() {
  if (C1Device) C1Device->asrUp();
}

void QvHidDeviceManager::c1TraDown() {
  if (C1Device) C1Device->traDown();
}

void QvHidDeviceManager::c1TraUp() {
  if (C1Device) C1Device->traUp();
}

void QvHidDeviceManager::hcResult(const std::string& result, const std::string& originalData,
                                  int64_t type) {
  if (hcTraWindowTool) hcTraWindowTool->setData(originalData, result, type);
}

void QvHidDeviceManager::c1HCResult(const std::string& result, const std::string& originalData,
                                    int64_t type) {
  hcResult(result, originalData, type);
}

std::vector<platform::HidHandle> QvHidDeviceManager::pendingHandles() const {
  std::vector<platform::HidHandle> handles;
  if (m_disConnectList) {
    for (const auto& d : *m_disConnectList) handles.push_back(d.handle);
  }
  return handles;
}
