#pragma once

#include <vector>

#include "capture/CaptureGeometry.h"

namespace capture {

// The squares the white-out brush covers. The pointer is sampled only as often as motion events
// come, so a fast drag leaves samples far apart: squares are stamped along each segment between
// two samples, at most half a side apart, so the stroke has no gaps.
std::vector<Rect> whiteOutSquares(const std::vector<Point>& trail, double side);

// The arrow from `from` to `to` as line segments: the shaft, then the head's outline (8 long,
// 16 wide before the stroke). Empty for an arrow shorter than 5 in both directions, which is
// recorded but not drawn.
struct ArrowShape {
  std::vector<Point> shaft;  // two points
  std::vector<Point> head;   // closed triangle: tip, one wing, the other wing
};
ArrowShape arrowShape(Point from, Point to);

}  // namespace capture
