// tessaly-devhost: the device manager alone on a headless loop, for trying devices and the
// simulator without the desktop program. Prints the activity log and notifications to stdout.
// TESSALY_DEVSIM=<socket> selects the simulator, else udev and hidapi. TESSALY_CONFIG=<file>
// chooses the settings file (default: a fresh one in the temp folder).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "StdoutTrace.h"
#include "core/CoreServices.h"
#include "core/LogInfo.h"
#include "core/QvConfig.h"
#include "device/QvHidDeviceManager.h"
#include "platform/linux/LinuxHidBackend.h"
#include "platform/linux/SocketHidBackend.h"
#include "platform/linux/XdgWorkspace.h"
#include "platform/std/StdLoop.h"

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  platform::StdLoop loop;
  platform::StdQueueFactory queues;
  core::NotificationCenter center;
  core::CoreServices services;
  services.clock = &platform::SystemClock::instance();
  services.mainLoop = &loop;
  services.center = &center;
  core::CoreServices::install(services);

  const char* configPath = std::getenv("TESSALY_CONFIG");
  const std::string path = configPath ? configPath
                                      : (std::filesystem::temp_directory_path() /
                                         ("tessaly-devhost-" + std::to_string(getpid()) + ".json"))
                                            .string();
  QvConfig config(path);
  QvConfig::installInstance(&config);
  config.setConfig("record_id", std::string("0"));

  center.addObserverForAll([](const core::Notification& n) {
    if (const LogInfo* info = n.objectAs<LogInfo>()) {
      devsim::printLine("log " + info->message);
    } else {
      devsim::printLine("note " + n.name);
    }
  });

  std::unique_ptr<platform::HidBackend> backend;
  if (const char* socket = std::getenv("TESSALY_DEVSIM")) {
    backend = std::make_unique<platform::SocketHidBackend>(loop, socket);
  } else {
    backend = std::make_unique<platform::LinuxHidBackend>(loop);
  }
  platform::XdgWorkspace workspace;
  DeviceEnvironment env;
  env.mainLoop = &loop;
  env.queues = &queues;
  env.config = &config;
  env.workspace = &workspace;
  QvHidDeviceManager manager(*backend, env);
  loop.post([&manager] { manager.init(); });

  std::thread([&loop, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    loop.quit();
  }).detach();
  loop.run();
  manager.disConnect();
  if (!configPath) std::filesystem::remove(path);
  devsim::printLine("bye");
  std::_Exit(0);
}
