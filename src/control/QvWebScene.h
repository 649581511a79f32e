#pragma once

#include "control/QvScene.h"

// A named website: its address comes from the maker's look-up service and is opened only when it is
// an http or https URL.
class QvWebScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
