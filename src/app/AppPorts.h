#pragma once

// The long-lived windows and services the application controller creates at start and routes
// notifications to. Each is an interface so the controller is tested with fakes; a port whose
// feature is not built yet is simply absent, and its rows of the routing table do nothing.

#include <any>
#include <optional>
#include <string>

#include "core/DeviceInfo.h"

// The toast window ("aboutTool"): shows a message centred over the main window until closed.
class ToastWindowPort {
 public:
  virtual ~ToastWindowPort() = default;
  // Lines and field geometry come from ToastLayout; the view replaces any earlier message.
  virtual void showToast(const std::string& text) = 0;
};

class OcrWindowPort {
 public:
  virtual ~OcrWindowPort() = default;
  // The OCR request of the capture session, as it travels in the notification.
  virtual void setData(const std::any& request) = 0;
  virtual void destroy() = 0;
};

class PermissionsPort {
 public:
  virtual ~PermissionsPort() = default;
  // Accessibility granted, input monitoring status 0 and screen capture permitted.
  virtual bool allGranted() = 0;
  virtual void show() = 0;
  virtual void destroy() = 0;
};

class BatteryHintPort {
 public:
  virtual ~BatteryHintPort() = default;
  virtual void show() = 0;
};

class DeviceUpdateHintPort {
 public:
  virtual ~DeviceUpdateHintPort() = default;
  virtual void show(const DeviceInfo& info) = 0;
};

class VersionUpdatePort {
 public:
  virtual ~VersionUpdatePort() = default;
  virtual void checkVersionUpdate() = 0;
  virtual void showAboutView() = 0;
};

// The link to the AI application and its installer download offer.
class ZentikPort {
 public:
  virtual ~ZentikPort() = default;
  virtual void openAIWindow() = 0;
  virtual void sendContentToAIAPP(const std::string& text) = 0;
  virtual void sendHeartBeatToAIAPP() = 0;
  virtual void sendExitToAIAPP() = 0;
  virtual void offerDownload(const std::optional<std::string>& version) = 0;
  // At quit: the exit notice to the application, no more heartbeats.
  virtual void destroy() {}
};

// Global and local key monitors of the keyboard-hotkey devices.
class KeyMonitorPort {
 public:
  virtual ~KeyMonitorPort() = default;
  virtual void install() = 0;
  virtual void remove() = 0;
};
