#include "session/QvWaveWindowControl.h"

#include "session/VoiceWindowGeometry.h"

using namespace voicewindow;

QvWaveWindowControl::QvWaveWindowControl(platform::Loop& mainLoop, WaveWindowView& view)
    : mainLoop_(mainLoop), view_(view) {
  view_.setFrame(frame());
  view_.setCloseAction([this] { closeClicked(); });
}

QvWaveWindowControl::~QvWaveWindowControl() {
  timer_.cancel();
  view_.setCloseAction(nullptr);
}

core::Rect QvWaveWindowControl::frame() const {
  return {{view_.screenWidth() - kWaveRightInset, kWindowBottom}, {kWaveWidth, kWaveHeight}};
}

void QvWaveWindowControl::show() {
  view_.setFrame(frame());
  view_.orderFront();
  // Redrawn only while it can be seen: a hidden window must not wake the program 20 times a
  // second. The timer is cancelled on the loop's thread, so a tick never outlives us.
  if (!timer_.isPending()) {
    timer_ = mainLoop_.repeat(kWaveRedrawMs, [this] {
      view_.drawBars(levels_.bars(kWaveGraph.size.width, kWaveGraph.size.height));
    });
  }
}

void QvWaveWindowControl::hidden() {
  timer_.cancel();
  view_.orderOut();
}

void QvWaveWindowControl::closeClicked() {
  if (delegate_) delegate_->useCloseWave();
}
