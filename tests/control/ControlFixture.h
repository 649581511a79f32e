#pragma once

#include <set>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "FakeHttpClient.h"
#include "control/QvAIUIUtils.h"
#include "control/QvNativeInfo.h"
#include "control/QvScene.h"
#include "platform/Workspace.h"

namespace testsupport {

// Records what would have been opened; an application is "installed" when the test says so.
class RecordingWorkspace final : public platform::Workspace {
 public:
  bool openURL(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  bool openApplication(const std::vector<std::string>& desktopIds) override {
    applicationCalls.push_back(desktopIds);
    for (const auto& id : desktopIds) {
      if (installedIds.count(id)) {
        started.push_back(id);
        return true;
      }
    }
    return false;
  }
  bool openApplicationNamed(const std::string& spokenName) override {
    namedCalls.push_back(spokenName);
    if (!installedNames.count(spokenName)) return false;
    started.push_back("named:" + spokenName);
    return true;
  }

  std::set<std::string> installedIds;
  std::set<std::string> installedNames;
  std::vector<std::string> urls;
  std::vector<std::vector<std::string>> applicationCalls;
  std::vector<std::string> namedCalls;
  std::vector<std::string> started;
};

// Virtual time, fake HTTP and a recording workspace around the control library. The loop of
// CoreFixture is the control queue too.
class ControlFixture : public CoreFixture {
 public:
  FakeHttpClient http;
  RecordingWorkspace workspace;
  QvNativeInfo nativeInfo{
      {http, loop, {"http", "ip.test", {}}, {"http", "where.test", {{"ak", "the-key"}}}}};
  SceneServices scenes{workspace, http, loop, nativeInfo, {"http", "sites.test", {}}};
  int mainWindowShown = 0;
  QvAIUIUtils::Services services{scenes,
                                 {"http", "aiui.test", {{"app_id", "app-1"}, {"api_key", "key-1"}}},
                                 [this] { ++mainWindowShown; }};

  // Answers the public-address and location look-ups, in that order, when they are pending.
  void answerLocalPlace(const std::string& ip, const std::string& address) {
    loop.runUntilIdle();
    http.answer(http.exchanges.size() - 1, 200, ip + "\n");
    loop.runUntilIdle();
    http.answer(http.exchanges.size() - 1, 200, R"({"address":")" + address + R"(","status":0})");
    loop.runUntilIdle();
  }

  std::vector<std::string> logMessages() const {
    std::vector<std::string> out;
    for (const auto& info : logs()) out.push_back(info.message);
    return out;
  }
};

}  // namespace testsupport
