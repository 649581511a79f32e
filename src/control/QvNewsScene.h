#pragma once

#include "control/QvScene.h"

// The home page of the named news site.
class QvNewsScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
