#include "session/ui/QvWaveView.h"

#include <QPainter>

#include "core/ui/Artwork.h"

QvWaveView::QvWaveView(QWidget* parent) : QWidget(parent) {
  setObjectName("waveView");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QvWaveView::setBars(std::vector<core::Rect> bars) {
  bars_ = std::move(bars);
  update();
}

void QvWaveView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Artwork::color("text_color"));
  // Bars are centred on the middle line, so bottom-left and top-left origins give the same y.
  for (const core::Rect& bar : bars_) {
    painter.drawRect(QRectF(bar.origin.x, bar.origin.y, bar.size.width, bar.size.height));
  }
}
