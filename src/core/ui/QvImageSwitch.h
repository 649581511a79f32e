#pragma once

#include <QLabel>
#include <functional>

// An on/off switch drawn with the images "switch_open_icon" and "switch_close_icon". A click
// only reports itself: the settings logic decides the new state and sets it.
class QvImageSwitch : public QLabel {
 public:
  QvImageSwitch(int tag, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return on_; }
  int tag() const { return tag_; }
  void setAction(std::function<void(int tag)> action) { action_ = std::move(action); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int tag_;
  bool on_ = false;
  std::function<void(int)> action_;
};
