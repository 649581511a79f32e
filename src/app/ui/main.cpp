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
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/LinuxNetworkInfo.h"
#include "platform/linux/XdgWorkspace.h"
#include "platform/qt/QtLoop.h"
#include "platform/std/StdLoop.h"

int main(int argc, char** argv) {
  if (!platform::displayReachable()) {
    std::fprintf(stderr,
                 "tessaly: cannot open the display (DISPLAY=%s); start it from a desktop session "
                 "or under xvfb-run.\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  QApplication app(argc, argv);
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
  // The device link: HID discovery starts when the controller's initData asks for the manager.
  platform::StdQueueFactory backgroundQueues;
  factory.deviceManagerMaker = [&] {
    DeviceEnvironment env;
    env.mainLoop = &mainLoop;
    env.queues = &backgroundQueues;
    env.config = &config;
    env.workspace = &workspace;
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
