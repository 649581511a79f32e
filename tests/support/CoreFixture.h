#pragma once

#include <string>
#include <vector>

#include "ManualLoop.h"
#include "core/CoreServices.h"
#include "core/LogInfo.h"
#include "core/NotificationCenter.h"

namespace testsupport {

// Virtual time, a notification centre and a record of what was posted, installed as the process
// services for the lifetime of the fixture.
class CoreFixture {
 public:
  CoreFixture()
      : scope_(core::CoreServices{&loop.clock(), &loop, &center, nullptr}),
        token_(center.addObserverForAll(
            [this](const core::Notification& n) { posted.push_back(n); })) {}
  ~CoreFixture() { center.removeObserver(token_); }

  // The messages of the "quorvel_log_add" records posted so far.
  std::vector<LogInfo> logs() const {
    std::vector<LogInfo> out;
    for (const auto& n : posted) {
      if (const auto* info = n.objectAs<LogInfo>(); info && n.name == "quorvel_log_add") {
        out.push_back(*info);
      }
    }
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& n : posted) out.push_back(n.name);
    return out;
  }

  ManualLoop loop;
  core::NotificationCenter center;
  std::vector<core::Notification> posted;

 private:
  core::ScopedCoreServices scope_;
  core::NotificationCenter::Token token_;
};

}  // namespace testsupport
