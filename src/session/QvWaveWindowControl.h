#pragma once

#include "platform/Loop.h"
#include "session/QvVoiceWindowDelegate.h"
#include "session/VoiceWindowViews.h"
#include "session/WaveLevels.h"

// The volume-bar window: a microphone icon and a live bar graph of the last 20 input levels,
// redrawn every 0.05 s while the window is shown. Main thread only.
class QvWaveWindowControl {
 public:
  QvWaveWindowControl(platform::Loop& mainLoop, WaveWindowView& view);
  ~QvWaveWindowControl();
  QvWaveWindowControl(const QvWaveWindowControl&) = delete;
  QvWaveWindowControl& operator=(const QvWaveWindowControl&) = delete;

  void setDelegate(QvVoiceWindowDelegate* delegate) { delegate_ = delegate; }

  // Back at its place near the bottom right of the main screen, in front.
  void show();
  void addVolume(double level) { levels_.addData(level); }
  void clearData() { levels_.clearData(); }
  void hidden();
  // The close button: asks the owner to stop.
  void closeClicked();

  const WaveLevels& levels() const { return levels_; }

 private:
  core::Rect frame() const;

  platform::Loop& mainLoop_;
  WaveWindowView& view_;
  QvVoiceWindowDelegate* delegate_ = nullptr;
  WaveLevels levels_;
  platform::TimerHandle timer_;
};
