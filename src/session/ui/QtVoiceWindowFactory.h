#pragma once

#include "session/VoiceWindowViews.h"

// The Qt voice windows, for the device controllers of the program.
class QtVoiceWindowFactory final : public VoiceWindowFactory {
 public:
  std::unique_ptr<WaveWindowView> makeWaveWindow() override;
  std::unique_ptr<CorrectWindowView> makeCorrectWindow() override;
};
