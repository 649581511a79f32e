#include "session/ui/QvWaveBGView.h"

#include <QPainter>

#include "core/ui/Artwork.h"
#include "session/VoiceWindowGeometry.h"

QvWaveBGView::QvWaveBGView(QWidget* parent) : QWidget(parent) {
  setObjectName("waveBGView");
  // Mouse events go to the window, which moves when its background is dragged.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QvWaveBGView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Fill only: the pen's background and the text holder overlap and must read as one shape.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Artwork::color("wave_view_bg"));
  const qreal r = voicewindow::kBackgroundRadius;
  painter.drawRoundedRect(QRectF(rect()), r, r);
}
