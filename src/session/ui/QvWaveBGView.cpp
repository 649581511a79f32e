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
  painter.setPen(QPen(Artwork::color("line_color"), 1));
  painter.setBrush(Artwork::color("wave_view_bg"));
  const qreal r = voicewindow::kBackgroundRadius;
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}
