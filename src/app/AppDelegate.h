#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppPorts.h"
#include "app/DeviceManagerLink.h"
#include "app/ShellView.h"
#include "core/LogWindowController.h"
#include "core/NotificationCenter.h"
#include "platform/Loop.h"

class QvConfig;

// Creates the long-lived windows and services, in the order the controller asks for them. A
// factory answers nullptr for what this build does not have.
class AppCollaboratorFactory {
 public:
  virtual ~AppCollaboratorFactory() = default;
  virtual std::unique_ptr<LogWindowController> makeLogWindow() = 0;
  virtual std::unique_ptr<OcrWindowPort> makeOcrWindow() = 0;
  virtual std::unique_ptr<BatteryHintPort> makeBatteryHintWindow() = 0;
  virtual std::unique_ptr<DeviceUpdateHintPort> makeDeviceUpdateHintWindow() = 0;
  virtual std::unique_ptr<ToastWindowPort> makeToastWindow() = 0;
  virtual std::unique_ptr<PermissionsPort> makePermissionsWindow() = 0;
  virtual std::unique_ptr<VersionUpdatePort> makeVersionUpdateWindow() = 0;
  virtual std::unique_ptr<DeviceManagerLink> makeDeviceManager() = 0;
  virtual std::unique_ptr<ZentikPort> makeZentikDownloadWindow() = 0;
  virtual std::unique_ptr<ZentikPort> makeZentikTool() = 0;
  virtual std::unique_ptr<KeyMonitorPort> makeKeyMonitors() = 0;
};

// The application controller: builds the shell, owns the long-lived windows and the device
// manager, routes the program-wide notifications, switches pages and shuts everything down.
// Runs on the main loop only.
class AppDelegate {
 public:
  AppDelegate(platform::Loop& mainLoop, core::NotificationCenter& center, QvConfig& config,
              ShellView& view, AppCollaboratorFactory& factory);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  void toQuorvel();
  void exitQuorvel();
  void appExit();

  void ItemClick(const std::string& title);
  void navCheckAIdevice();
  void showToast(const std::string& text);
  void queryHIDDeviceNum();
  void checkPermission();
  // The keyboard-hotkey device's voice keys, for the key monitors (nothing without a manager).
  void asrDown();
  void asrUp();
  void traDown();
  void traUp();
  void notificationHandler(const core::Notification& notification);

  int itemType() const { return itemType_; }
  int64_t progress() const { return progress_; }
  void setProgress(int64_t progress) { progress_ = progress; }
  LogWindowController* logWindowTool() { return logWindowTool_.get(); }
  DeviceManagerLink* deviceMgr() { return deviceMgr_.get(); }

  // The page type a tab title selects; none for "设置" and unknown titles.
  static std::optional<int> pageTypeForTitle(const std::string& title);

 private:
  void initData();
  void initListener();
  void addNotify();
  void removeNotify();
  void removeRightView(int type);
  void addRightView(int type);
  void shutDown();
  void onDeviceUpdateMessage(const core::Notification& notification);
  void onQueryA5();

  platform::Loop& mainLoop_;
  core::NotificationCenter& center_;
  QvConfig& config_;
  ShellView& view_;
  AppCollaboratorFactory& factory_;

  int itemType_ = kPageTyping;
  int64_t progress_ = -1;
  std::optional<core::NotificationCenter::Token> observer_;
  platform::DelayedCall deviceCountRefresh_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<LogWindowController> logWindowTool_;
  std::unique_ptr<OcrWindowPort> ocrWindowControl_;
  std::unique_ptr<BatteryHintPort> batteryHintTool_;
  std::unique_ptr<DeviceUpdateHintPort> deviceUpdateHintTool_;
  std::unique_ptr<ToastWindowPort> aboutTool_;
  std::unique_ptr<PermissionsPort> premissionTool_;
  std::unique_ptr<VersionUpdatePort> versionUpdateWindowTool_;
  std::unique_ptr<DeviceManagerLink> deviceMgr_;
  std::unique_ptr<ZentikPort> zentikDownloadWindowTool_;
  std::unique_ptr<ZentikPort> zentikTool_;
  std::unique_ptr<KeyMonitorPort> keyMonitors_;
  bool shutDown_ = false;
};
