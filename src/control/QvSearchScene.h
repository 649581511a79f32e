#pragma once

#include "control/QvScene.h"

// A web search for the spoken keyword.
class QvSearchScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
