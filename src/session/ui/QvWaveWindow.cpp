/*
 * Lays out the volume-bar window once, at the fixed size kWaveWidth × kWaveHeight. The icon and
 * bar graph are children of the background. The close button is a child of the window and is
 * placed against the window height. The mask is the rounded background plus the button's circle.
 */
#include "session/ui/QvWaveWindow.h"

#include "core/ui/Artwork.h"
#include "session/VoiceWindowGeometry.h"

using namespace voicewindow;

QvWaveWindow::QvWaveWindow(QWidget* parent)
    : QvFloatingWindow(parent),
      background_(new QvWaveBGView(this)),
      icon_(new QLabel(background_)),
      waveView_(new QvWaveView(background_)),
      close_(new QvCloseButton("wave_close_icon_1", static_cast<int>(kCloseSize), this)) {
  setObjectName("waveWindow");
  setWindowTitle("Tessaly");
  resize(static_cast<int>(kWaveWidth), static_cast<int>(kWaveHeight));
  background_->setGeometry(qtRect(kWaveBackground, kWaveHeight));
  // Children of the background flip against its height, not the window's.
  const double inner = kWaveBackground.size.height;
  icon_->setObjectName("audioIcon");
  icon_->setGeometry(qtRect(kWaveIcon, inner));
  icon_->setPixmap(Artwork::pixmap("audio_icon", static_cast<int>(kWaveIcon.size.width)));
  waveView_->setGeometry(qtRect(kWaveGraph, inner));
  close_->setGeometry(qtRect(kWaveClose, kWaveHeight));
  updateShape();
}

QRegion QvWaveWindow::visibleShape() const {
  return roundedRegion(background_->geometry(), kBackgroundRadius) +
         QRegion(close_->geometry(), QRegion::Ellipse);
}
