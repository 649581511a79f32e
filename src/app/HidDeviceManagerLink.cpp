/*
 * Forwards each DeviceManagerLink call to a QvHidDeviceManager built over a backend this link
 * owns; the manager is created and initialised in the constructor and destroyed before the
 * backend.
 */
#include "app/HidDeviceManagerLink.h"

// backend_ is declared before manager_, so it is already set when the manager receives *backend_.
HidDeviceManagerLink::HidDeviceManagerLink(std::unique_ptr<platform::HidBackend> backend,
                                           DeviceEnvironment env)
    : backend_(std::move(backend)),
      manager_(std::make_unique<QvHidDeviceManager>(*backend_, std::move(env))) {
  manager_->init();
}

// The manager goes first: its controllers hold connections made by the backend.
HidDeviceManagerLink::~HidDeviceManagerLink() {
  manager_.reset();
}

std::vector<std::shared_ptr<QvHidDevice>> HidDeviceManagerLink::connectDevices() {
  return manager_->connectDevices();
}

bool HidDeviceManagerLink::hasA5Device() {
  return manager_->hasA5Device();
}

bool HidDeviceManagerLink::hasAIDevice() {
  return manager_->hasAIDevice();
}

void HidDeviceManagerLink::asrInputTypeChange() {
  manager_->asrInputTypeChange();
}

void HidDeviceManagerLink::deviceUpdate(const DeviceInfo& info) {
  manager_->deviceUpdate(info);
}

void HidDeviceManagerLink::disConnect() {
  manager_->disConnect();
}
