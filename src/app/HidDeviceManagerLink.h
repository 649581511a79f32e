/*
 * Declares the adapter that owns both the HID backend and the device manager built over it, and
 * exposes that manager to callers needing more than the link's calls.
 */
#pragma once

#include <memory>

#include "app/DeviceManagerLink.h"
#include "device/QvHidDeviceManager.h"
#include "platform/HidBackend.h"

// The controller's device manager: QvHidDeviceManager over a HID backend it owns.
class HidDeviceManagerLink final : public DeviceManagerLink {
 public:
  // Starts discovery at once (the manager's init).
  HidDeviceManagerLink(std::unique_ptr<platform::HidBackend> backend, DeviceEnvironment env);
  ~HidDeviceManagerLink() override;

  std::vector<std::shared_ptr<QvHidDevice>> connectDevices() override;
  bool hasA5Device() override;
  bool hasAIDevice() override;
  void asrInputTypeChange() override;
  void deviceUpdate(const DeviceInfo& info) override;
  void disConnect() override;
  void c1AsrDown() override { manager_->c1AsrDown(); }
  void c1AsrUp() override { manager_->c1AsrUp(); }
  void c1TraDown() override { manager_->c1TraDown(); }
  void c1TraUp() override { manager_->c1TraUp(); }

  // The reference is valid only while this link lives.
  QvHidDeviceManager& manager() { return *manager_; }

 private:
  // Must stay declared before manager_: members are built in declaration order, and the manager's
  // constructor takes this backend.
  std::unique_ptr<platform::HidBackend> backend_;
  std::unique_ptr<QvHidDeviceManager> manager_;
};
