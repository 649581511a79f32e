#pragma once

#include "control/QvScene.h"

// The stock page of a spoken stock code.
class QvStockScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
