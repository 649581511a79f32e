#pragma once

#include <functional>
#include <memory>

#include "app/AppDelegate.h"
#include "core/ui/LogWindow.h"

// Makes the windows and services this build has; the rest are answered with nullptr until their
// features land (the controller then skips their notifications).
class QtCollaboratorFactory final : public AppCollaboratorFactory {
 public:
  QtCollaboratorFactory(core::NotificationCenter& center, std::function<QWidget*()> mainWindow);
  ~QtCollaboratorFactory() override;

  std::unique_ptr<LogWindowController> makeLogWindow() override;
  std::unique_ptr<OcrWindowPort> makeOcrWindow() override {
    return ocrWindowMaker ? ocrWindowMaker() : nullptr;
  }
  std::unique_ptr<BatteryHintPort> makeBatteryHintWindow() override;
  std::unique_ptr<DeviceUpdateHintPort> makeDeviceUpdateHintWindow() override;
  std::unique_ptr<ToastWindowPort> makeToastWindow() override;
  std::unique_ptr<PermissionsPort> makePermissionsWindow() override {
    return permissionsMaker ? permissionsMaker() : nullptr;
  }
  std::unique_ptr<VersionUpdatePort> makeVersionUpdateWindow() override {
    return versionUpdateMaker ? versionUpdateMaker() : nullptr;
  }
  std::unique_ptr<DeviceManagerLink> makeDeviceManager() override;
  std::unique_ptr<ZentikPort> makeZentikDownloadWindow() override {
    return zentikDownloadMaker ? zentikDownloadMaker() : nullptr;
  }
  std::unique_ptr<ZentikPort> makeZentikTool() override {
    return zentikToolMaker ? zentikToolMaker() : nullptr;
  }
  std::unique_ptr<KeyMonitorPort> makeKeyMonitors() override {
    return keyMonitorMaker ? keyMonitorMaker() : nullptr;
  }

  // Called with the device manager the build provides (none yet: the device link adds it).
  std::function<std::unique_ptr<DeviceManagerLink>()> deviceManagerMaker;

  // The AI link and its download window; none: no AI application.
  std::function<std::unique_ptr<ZentikPort>()> zentikDownloadMaker;
  std::function<std::unique_ptr<ZentikPort>()> zentikToolMaker;

  // The key monitors (the desktop key watcher); none: no keyboard hotkeys.
  std::function<std::unique_ptr<KeyMonitorPort>()> keyMonitorMaker;

  // The update check and the about box; none: the build has neither.
  std::function<std::unique_ptr<VersionUpdatePort>()> versionUpdateMaker;
  // The permissions window; none: the build has none.
  std::function<std::unique_ptr<PermissionsPort>()> permissionsMaker;
  // The OCR window; none: captures sent to OCR are not read.
  std::function<std::unique_ptr<OcrWindowPort>()> ocrWindowMaker;

  LogWindow* logWindow() const { return logWindow_.get(); }

 private:
  core::NotificationCenter& center_;
  std::function<QWidget*()> mainWindow_;
  std::unique_ptr<LogWindow> logWindow_;
};
