#pragma once

#include <QLabel>
#include <functional>

// An image that acts as a button: a click runs its action.
class QvCloseButton : public QLabel {
 public:
  QvCloseButton(const QString& image, int size, QWidget* parent = nullptr);
  void setAction(std::function<void()> action) { action_ = std::move(action); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> action_;
};
