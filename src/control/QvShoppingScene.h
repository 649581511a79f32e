#pragma once

#include "control/QvScene.h"

// A commodity searched in the named shop (the default shop when the name is unknown).
class QvShoppingScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
