#pragma once

#include <optional>
#include <string>
#include <vector>

#include "control/QvScene.h"

// An application named by voice: a few well-known names map to candidate desktop entries (the
// first installed one starts); any other name is looked up among the installed entries' names
// and keywords before it becomes a web search.
class QvApplicationScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;

  // What a spoken application name leads to.
  struct Target {
    enum Kind { nothing, page, application, byName } kind = nothing;
    std::string url;
    std::vector<std::string> desktopIds;
  };
  static Target targetFor(const std::string& app);
};
