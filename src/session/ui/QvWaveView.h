#pragma once

#include <QWidget>
#include <vector>

#include "core/Geometry.h"

// The bar graph of the volume-bar window: draws the bars its controller computed.
class QvWaveView : public QWidget {
 public:
  explicit QvWaveView(QWidget* parent = nullptr);
  void setBars(std::vector<core::Rect> bars);
  const std::vector<core::Rect>& bars() const { return bars_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<core::Rect> bars_;
};
