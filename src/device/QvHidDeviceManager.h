#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/DeviceInfo.h"
#include "device/DeviceEnvironment.h"
#include "device/HotkeyDeviceControl.h"
#include "device/QvHidDevice.h"
#include "device/SelectTextWindow.h"
#include "platform/HidBackend.h"
#include "platform/LifetimeToken.h"

// Finds the maker's HID devices, opens them one per 2-second tick, keeps one controller per
// opened device and answers which models are present.
class QvHidDeviceManager final : public platform::HidBackend::Listener, public QvHidDeviceDelegate {
 public:
  static constexpr int64_t kConnectTickMs = 2000;
  static constexpr uint32_t kMinReportSize = 8;

  QvHidDeviceManager(platform::HidBackend& backend, DeviceEnvironment environment);
  ~QvHidDeviceManager() override;
  QvHidDeviceManager(const QvHidDeviceManager&) = delete;
  QvHidDeviceManager& operator=(const QvHidDeviceManager&) = delete;

  // Starts discovery and the connect timer; false (and "打开设备失败" logged) when discovery
  // cannot run, in which case every query answers empty.
  bool init();
  // The hotkey-device controller and the select-text window, built by their own subsystems.
  void setHotkeyDevice(std::unique_ptr<HotkeyDeviceControl> device);
  void setSelectTextWindow(std::unique_ptr<SelectTextWindow> window);

  void connectDevice();
  void disConnect();

  std::vector<std::shared_ptr<QvHidDevice>> connectDevices() const;
  bool hasA5Device() const;
  bool hasAIDevice() const;
  void asrInputTypeChange();
  void deviceUpdate(const DeviceInfo& info);

  void c1AsrDown();
  void c1AsrUp();
  void c1TraDown();
  void c1TraUp();
  void hcResult(const std::string& result, const std::string& originalData, int64_t type) override;
  void c1HCResult(const std::string& result, const std::string& originalData, int64_t type);

  // The registry and the pending list, in order.
  const std::vector<std::shared_ptr<QvHidDevice>>& devices() const { return m_connectList; }
  std::vector<platform::HidHandle> pendingHandles() const;

  static bool matches(uint32_t vendorId, uint32_t productId);

 private:
  void hidDeviceAttached(const platform::HidDeviceDescription& device) override;
  void hidDeviceRemoved(platform::HidHandle handle) override;
  void armConnectTimer();
  void startConnectTicks(int64_t delayMs);

  platform::HidBackend& backend_;
  DeviceEnvironment env_;
  bool started_ = false;
  std::optional<std::vector<platform::HidDeviceDescription>> m_disConnectList;
  std::vector<std::shared_ptr<QvHidDevice>> m_connectList;
  platform::TimerHandle gcd_connect_device;
  int64_t tickOrigin_ = 0;
  std::unique_ptr<HotkeyDeviceControl> C1Device;
  std::unique_ptr<SelectTextWindow> hcTraWindowTool;
  platform::LifetimeToken alive_;
};
