#pragma once

#include "control/QvScene.h"

// The weather of a spoken city, or of the city we are in.
class QvWeaherScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
