/*
 * Makes the windows the controller asks for: the log, battery hint, device-update hint and toast
 * windows are built here, and the device manager comes from a maker set after construction. The
 * factory keeps the log window itself so logWindow() can reach it.
 */
#include "app/ui/QtCollaboratorFactory.h"

#include "app/ui/DeviceHintWindows.h"
#include "app/ui/ToastWindow.h"

QtCollaboratorFactory::QtCollaboratorFactory(core::NotificationCenter& center,
                                             std::function<QWidget*()> mainWindow)
    : center_(center), mainWindow_(std::move(mainWindow)) {}

QtCollaboratorFactory::~QtCollaboratorFactory() = default;

std::unique_ptr<LogWindowController> QtCollaboratorFactory::makeLogWindow() {
  auto controller = std::make_unique<LogWindowController>(center_);
  // The window stays owned here and refers to a controller the caller owns, so the caller must
  // keep it alive while this factory lives; a second call replaces the earlier window.
  logWindow_ = std::make_unique<LogWindow>(*controller);
  return controller;
}

std::unique_ptr<BatteryHintPort> QtCollaboratorFactory::makeBatteryHintWindow() {
  return std::make_unique<BatteryHintWindow>();
}

std::unique_ptr<DeviceUpdateHintPort> QtCollaboratorFactory::makeDeviceUpdateHintWindow() {
  return std::make_unique<DeviceUpdateHintWindow>(center_);
}

std::unique_ptr<ToastWindowPort> QtCollaboratorFactory::makeToastWindow() {
  return std::make_unique<ToastWindow>(mainWindow_);
}

std::unique_ptr<DeviceManagerLink> QtCollaboratorFactory::makeDeviceManager() {
  // With no maker set, nullptr tells the controller there is no device manager.
  return deviceManagerMaker ? deviceManagerMaker() : nullptr;
}
