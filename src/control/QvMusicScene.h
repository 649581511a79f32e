#pragma once

#include "control/QvScene.h"

// Songs of an artist, or a song, searched on the music site.
class QvMusicScene final : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;
};
