#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/DeviceInfo.h"
#include "core/ServiceEndpoints.h"
#include "device/ScreenCaptureStarter.h"
#include "device/VoiceSessionHooks.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"

class QvConfig;
class QvHidDevice;
namespace audio {
class SbcDecoder;
}

// The services a device controller and the device manager are built from.
struct DeviceEnvironment {
  platform::Loop* mainLoop = nullptr;
  platform::QueueFactory* queues = nullptr;  // the status timers' background queues
  QvConfig* config = nullptr;
  platform::Workspace* workspace = nullptr;  // none: the navigation page is not opened
  ScreenCaptureStarter* capture = nullptr;   // none: the screenshot key only logs
  // Makes the voice-session side of a new controller; none: no dictation, windows or microphone.
  std::function<std::unique_ptr<VoiceSessionHooks>(QvHidDevice&)> makeVoiceHooks;
  std::string navigationUrl;  // the maker's navigation web page; empty: the build's default
  // The audio decoder all devices share, reset whenever a device controller is created; none: the
  // process-wide one.
  audio::SbcDecoder* audioDecoder = nullptr;
  // Run after that reset, for anything else that keeps audio state across devices.
  std::function<void()> resetAudioDecoder;
  // Replaces the controller's own firmware update start (tests of the manager's routing).
  std::function<void(QvHidDevice&, const DeviceInfo&)> startDeviceUpdate;
  // The firmware service and the client that reaches it; none: checks fail as without network.
  platform::HttpClient* http = nullptr;
  ServiceEndpoint firmwareService;

  // The build's default navigation page.
  static std::string defaultNavigationUrl();
};
