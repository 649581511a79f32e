// The program: start the platform application loop and hand over to the controller.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/AppDelegate.h"
#include "app/HidDeviceManagerLink.h"
#include "app/ToolsMenu.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Pages.h"
#include "app/ui/QtCollaboratorFactory.h"
#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "core/ServiceEndpoints.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/LinuxNetworkInfo.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XdgWorkspace.h"
#include "platform/qt/QtLoop.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/std/StdLoop.h"
#include "session/DeviceVoiceSession.h"
#include "session/ui/QtVoiceWindowFactory.h"
#include "speech/QvWebSocketAsrSocket.h"

int main(int argc, char** argv) {
  platform::DisplayCheck display;
  if (!display.reachable()) {
    std::fprintf(stderr,
                 "tessaly: cannot open the display (DISPLAY=%s); start it from a desktop session "
                 "or under xvfb-run.\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  QApplication app(argc, argv);
  display.release();  // Qt's own connection keeps the server from resetting now
  QApplication::setApplicationName("Tessaly");
  QApplication::setQuitOnLastWindowClosed(false);  // the status menu keeps running

  platform::QtLoop mainLoop;
  core::NotificationCenter center;
  platform::LinuxNetworkInfo network;
  core::CoreServices::install({&platform::SystemClock::instance(), &mainLoop, &center, &network});
  QvConfig& config = QvConfig::getInstance();
  platform::XdgWorkspace workspace;
  ToolsMenu tools(center, &workspace, TESSALY_WEBSITE_URL);

  AppDelegate* controller = nullptr;
  MainWindow shell([&tools](int type, QWidget* parent) { return makePage(type, parent, tools); },
                   {[&](const std::string& title) { controller->ItemClick(title); },
                    [&] { controller->toQuorvel(); }, [&] { controller->exitQuorvel(); },
                    [&] { controller->applicationShouldHandleReopen(false); }});
  QtCollaboratorFactory factory(center, [&shell] { return shell.window(); });
  // The voice session's services: dictation over WebSocket, typing through XTest, the voice
  // windows and the computer microphone.
  std::string servicesProblem;
  const ServiceEndpoints endpoints = ServiceEndpoints::fromEnvironment(&servicesProblem);
  if (!servicesProblem.empty()) QvUtils::M_LOG("服务配置无法使用: " + servicesProblem);
  platform::XTestKeyboard keyboard;
  platform::LinuxStreamConnector connector;
  platform::OpenSslRandom random;
  QvWebSocketAsrSocketFactory asrSockets{QvWebSocket::Services{connector, random}, mainLoop};
  QtVoiceWindowFactory voiceWindows;
  platform::PulseAudioInputFactory microphone;
  platform::QtPasteboard pasteboard;

  // The device link: HID discovery starts when the controller's initData asks for the manager.
  platform::StdQueueFactory backgroundQueues;
  factory.deviceManagerMaker = [&] {
    DeviceEnvironment env;
    env.mainLoop = &mainLoop;
    env.queues = &backgroundQueues;
    env.config = &config;
    env.workspace = &workspace;
    env.makeVoiceHooks = [&](QvHidDevice& device) -> std::unique_ptr<VoiceSessionHooks> {
      return std::make_unique<DeviceVoiceSession>(
          device, DeviceVoiceSession::Services{mainLoop, backgroundQueues, config, asrSockets,
                                               endpoints.get(ServiceEndpoints::kDictation),
                                               keyboard, &voiceWindows, &microphone, &pasteboard});
    };
    return std::make_unique<HidDeviceManagerLink>(HidDeviceManagerLink::makeBackend(mainLoop), env);
  };
  AppDelegate delegate(mainLoop, center, config, shell, factory);
  controller = &delegate;

  delegate.applicationDidFinishLaunching();
  shell.bringMainWindowToFront();
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [&delegate] { delegate.applicationWillTerminate(); });
  const int status = QApplication::exec();
  core::CoreServices::install({nullptr, nullptr, nullptr, nullptr});
  return status;
}
