#include "capture/StrokeGeometry.h"

#include <cmath>

namespace capture {

std::vector<Rect> whiteOutSquares(const std::vector<Point>& trail, double side) {
  std::vector<Rect> out;
  if (trail.empty() || side <= 0) return out;
  auto stamp = [&](Point p) { out.push_back({p.x, p.y, side, side}); };
  stamp(trail.front());
  const double step = side / 2;
  for (std::size_t i = 1; i < trail.size(); ++i) {
    const Point a = trail[i - 1];
    const Point b = trail[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Bounded: a jump across the whole desktop gives some thousands of squares, not more.
    const int steps = static_cast<int>(std::ceil(std::min(length, 20000.0) / step));
    for (int s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      stamp({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

ArrowShape arrowShape(Point from, Point to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  if (std::abs(dx) < 5 && std::abs(dy) < 5) return {};
  const double length = std::hypot(dx, dy);
  const double ux = dx / length;
  const double uy = dy / length;
  // A point `along` the arrow and `across` it (to its left), from the start.
  auto at = [&](double along, double across) {
    return Point{from.x + ux * along - uy * across, from.y + uy * along + ux * across};
  };
  ArrowShape shape;
  shape.shaft = {from, at(length - 8, 0)};
  shape.head = {to, at(length - 8, 8), at(length - 8, -8)};
  return shape;
}

}  // namespace capture
