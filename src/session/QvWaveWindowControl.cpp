#include "session/QvWaveWindowControl.h"

#include "session/VoiceWindowGeometry.h"

using namespace voicewindow;

QvWaveWindowControl::QvWaveWindowControl(platform::Loop& mainLoop, WaveWindowView& view)
    : view_(view) {
  view_.setFrame(frame());
  view_.setCloseAction([this] { closeClicked(); });
  // The timer is cancelled in the destructor, on the loop's thread, so a tick never outlives us.
  timer_ = mainLoop.repeat(kWaveRedrawMs, [this] {
    view_.drawBars(levels_.bars(kWaveGraph.size.width, kWaveGraph.size.height));
  });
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
}

void QvWaveWindowControl::hidden() {
  view_.orderOut();
}

void QvWaveWindowControl::closeClicked() {
  if (delegate_) delegate_->useCloseWave();
}
