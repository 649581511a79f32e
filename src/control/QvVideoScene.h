#pragma once

#include "control/QvScene.h"

// A video searched on the named video site, or with the web search.
class QvVideoScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
