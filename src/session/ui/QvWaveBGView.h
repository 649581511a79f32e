#pragma once

#include <QWidget>

// The voice windows' background: its bounds as a rounded rectangle (radii 6) in "wave_view_bg".
class QvWaveBGView : public QWidget {
 public:
  explicit QvWaveBGView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
