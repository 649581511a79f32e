#pragma once

#include <QPoint>
#include <QWidget>

#include "core/Geometry.h"

// A small frameless window above ordinary windows that never takes the keyboard focus: the
// recognised text goes to the application the user is typing into. It moves when its background
// is dragged, and shows only the areas its content covers.
class QvFloatingWindow : public QWidget {
 public:
  explicit QvFloatingWindow(QWidget* parent = nullptr);

  // Frame in screen points, origin at the bottom left of the primary screen.
  void setBottomLeftFrame(const core::Rect& frame);
  double primaryScreenWidth() const;
  void orderFront();
  void orderOut();

 protected:
  // The shape the window shows (its backgrounds and buttons), in window coordinates.
  virtual QRegion visibleShape() const = 0;
  void updateShape();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPoint dragOffset_;
  bool dragging_ = false;
};

// A rectangle given bottom-left-up inside a container of the given height, in Qt's top-down
// coordinates.
QRect qtRect(const core::Rect& bottomLeft, double containerHeight);

// The region of a rounded rectangle.
QRegion roundedRegion(const QRect& rect, qreal radius);
