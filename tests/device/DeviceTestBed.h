/*
 * Sets up what device tests share: a manual loop as clock and main loop, a notification center,
 * and a settings file in a temporary folder. It registers these as core services and records log
 * messages and notification names. environment() hands the loop and config to devices.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeHidBackend.h"
#include "ManualLoop.h"
#include "core/CoreServices.h"
#include "core/LogInfo.h"
#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "device/DeviceEnvironment.h"

// Virtual time, a settings file of its own, a fake HID backend, and a record of the activity log
// and of every notification posted.
class DeviceTestBed {
 public:
  // services_ is built after loop and center, which it registers; dir_ is built before config,
  // whose file lives in it.
  DeviceTestBed()
      : services_({&loop.clock(), &loop, &center, nullptr}),
        dir_(makeTempDir()),
        config(dir_ + "/settings.json") {
    // The empty-name observer sees every notification: log entries go to logs by message, all
    // others to notes by name.
    center.addObserver("", [this](const core::Notification& n) {
      if (n.name == "quorvel_log_add") {
        if (const LogInfo* info = n.objectAs<LogInfo>()) logs.push_back(info->message);
      } else {
        notes.push_back(n.name);
      }
    });
  }
  ~DeviceTestBed() {
    config.flush();  // no rewrite may run while the folder goes
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Carries no voice hooks; callers needing them set makeVoiceHooks themselves.
  DeviceEnvironment environment() {
    DeviceEnvironment env;
    env.mainLoop = &loop;
    env.queues = &loop.queueFactory();
    env.config = &config;
    return env;
  }
  std::size_t count(const std::vector<std::string>& list, const std::string& what) const {
    std::size_t n = 0;
    for (const auto& item : list) n += item == what;
    return n;
  }

  testsupport::ManualLoop loop;
  core::NotificationCenter center;

 private:
  core::ScopedCoreServices services_;
  std::string dir_;
  static std::string makeTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaly-device-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder.
    return mkdtemp(pattern.data());
  }

 public:
  QvConfig config;
  FakeHidBackend backend;
  std::vector<std::string> logs;
  std::vector<std::string> notes;
};
