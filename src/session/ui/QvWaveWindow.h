#pragma once

#include <QLabel>

#include "session/VoiceWindowViews.h"
#include "session/ui/QvCloseButton.h"
#include "session/ui/QvFloatingWindow.h"
#include "session/ui/QvWaveBGView.h"
#include "session/ui/QvWaveView.h"

// The volume-bar window: a microphone icon and the bar graph on a rounded background, and a
// close button at the top right. QvWaveWindowControl drives it.
class QvWaveWindow final : public QvFloatingWindow, public WaveWindowView {
 public:
  explicit QvWaveWindow(QWidget* parent = nullptr);

  double screenWidth() const override { return primaryScreenWidth(); }
  void setFrame(const core::Rect& frame) override { setBottomLeftFrame(frame); }
  void orderFront() override { QvFloatingWindow::orderFront(); }
  void orderOut() override { QvFloatingWindow::orderOut(); }
  void drawBars(const std::vector<core::Rect>& bars) override { waveView_->setBars(bars); }
  void setCloseAction(std::function<void()> action) override {
    close_->setAction(std::move(action));
  }

  QvWaveView* waveView() const { return waveView_; }
  QvCloseButton* closeButton() const { return close_; }

 protected:
  QRegion visibleShape() const override;

 private:
  QvWaveBGView* background_;
  QLabel* icon_;
  QvWaveView* waveView_;
  QvCloseButton* close_;
};
