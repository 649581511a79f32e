#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "control/QvNativeInfo.h"
#include "control/SemanticAnswer.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"

// What the scenes act with. Everything here outlives every scene and its pending work.
struct SceneServices {
  platform::Workspace& workspace;
  platform::HttpClient& http;
  platform::Loop& queue;  // the control queue: answers of the scenes' own look-ups run here
  QvNativeInfo& nativeInfo;
  ServiceEndpoint websiteLookup;
};

// One understood voice command turned into an action on the desktop: an application, or a page
// in the default browser. A scene lives for one command; what it still waits for (a look-up)
// holds copies of what it needs, never the scene itself.
class QvScene {
 public:
  explicit QvScene(const SceneServices& services) : services_(services) {}
  virtual ~QvScene() = default;
  QvScene(const QvScene&) = delete;
  QvScene& operator=(const QvScene&) = delete;

  virtual void handleScene(const SceneSlots& sceneSlots) = 0;

 protected:
  const SceneServices& services() const { return services_; }
  // Opens a page we built; logs when no browser could be started.
  static void openUrl(platform::Workspace& workspace, const std::string& url);
  void openUrl(const std::string& url) const { openUrl(services_.workspace, url); }
  // The value (or normValue) of the last slot with one of these names; "" when none.
  static std::string lastValue(const SceneSlots& sceneSlots,
                               std::initializer_list<std::string_view> names,
                               bool normalised = false);
  // The "AIUI结果返回：" line of the activity log.
  static void logResult(const std::string& values);

 private:
  SceneServices services_;
};
