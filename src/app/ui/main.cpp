// The program: start the platform application loop and hand over to the controller.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/AppDelegate.h"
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
                    [&] { controller->toQuorvel(); }, [&] { controller->exitQuorvel(); }});
  QtCollaboratorFactory factory(center, [&shell] { return shell.window(); });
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
