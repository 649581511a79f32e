/*
 * Pure rectangle and pointer arithmetic for a selection. dragDirectionFromPoint finds the handle a
 * press grabs from the handle centres, dragStep applies that handle to the raw rectangle through
 * kHandleEdges and derives the normalised selection shown, and selectionBetween builds a fresh
 * selection from press to pointer. Nothing here keeps state: callers carry the raw rectangle and
 * nextStart from one step to the next.
 */
#include "capture/CaptureGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace capture {

// A width of -4 at x 10 becomes a width of 4 at x 6; the height is treated the same way.
Rect Rect::normalized() const {
  Rect r = *this;
  if (r.w < 0) {
    r.x += r.w;
    r.w = -r.w;
  }
  if (r.h < 0) {
    r.y += r.h;
    r.h = -r.h;
  }
  return r;
}

bool Rect::contains(Point p) const {
  return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
}

bool Rect::containsRect(const Rect& r) const {
  return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
}

Rect Rect::intersected(const Rect& r) const {
  const double left = std::max(x, r.x);
  const double top = std::max(y, r.y);
  const double rightEdge = std::min(right(), r.right());
  const double bottomEdge = std::min(bottom(), r.bottom());
  // Rectangles that only touch share no area, so they also give the empty 0 × 0 rectangle at the
  // origin.
  if (rightEdge <= left || bottomEdge <= top) return {};
  return {left, top, rightEdge - left, bottomEdge - top};
}

bool Rect::sameWhenTruncated(const Rect& r) const {
  return std::trunc(x) == std::trunc(r.x) && std::trunc(y) == std::trunc(r.y) &&
         std::trunc(w) == std::trunc(r.w) && std::trunc(h) == std::trunc(r.h);
}

Point handleCenter(const Rect& s, int handle) {
  const double cx = s.x + s.w / 2;
  const double cy = s.y + s.h / 2;
  switch (handle) {
    case kTopLeft:
      return {s.x, s.y};
    case kTopMiddle:
      return {cx, s.y};
    case kTopRight:
      return {s.right(), s.y};
    case kMiddleLeft:
      return {s.x, cy};
    case kMiddleRight:
      return {s.right(), cy};
    case kBottomLeft:
      return {s.x, s.bottom()};
    case kBottomMiddle:
      return {cx, s.bottom()};
    case kBottomRight:
      return {s.right(), s.bottom()};
    default:
      return {cx, cy};
  }
}

int dragDirectionFromPoint(const Rect& s, Point p) {
  // A press within 8 pixels inside an edge may grab a handle, and so may one within 8 pixels
  // outside it.
  constexpr double kBand = 8;
  // A small selection would have no inside left between its handles: all of it moves.
  if ((s.w <= 16 || s.h <= 16) && s.contains(p)) return kMove;
  if (s.insetBy(kBand).contains(p)) return kMove;
  if (!s.insetBy(-kBand).contains(p)) return kNoHandle;
  // Only a handle centre strictly closer than 8 pixels counts. On {0,0,100,100}, a press at {50,2}
  // is 4 squared from the top-middle centre and grabs it. A press at {25,2} is 629 from both the
  // top-left and top-middle centres and grabs nothing.
  int best = kNoHandle;
  double bestDistance = kBand * kBand;
  for (int h = kTopLeft; h <= kBottomRight; ++h) {
    const Point c = handleCenter(s, h);
    const double d = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
    if (d < bestDistance) {
      best = h;
      bestDistance = d;
    }
  }
  return best;
}

namespace {

// How a handle moves the edges: which of left, top, right and bottom follow the pointer.
struct Edges {
  bool left, top, right, bottom;
};
// Indexed by Handle value, so the order must run from kTopLeft to kBottomRight.
constexpr std::array<Edges, 8> kHandleEdges = {{
    {true, true, false, false},   // top-left
    {false, true, false, false},  // top-middle
    {false, true, true, false},   // top-right
    {true, false, false, false},  // middle-left
    {false, false, true, false},  // middle-right
    {true, false, false, true},   // bottom-left
    {false, false, false, true},  // bottom-middle
    {false, false, true, true},   // bottom-right
}};

// Pushes a moved rectangle back in from the left and top, then from the right and bottom, keeping
// its size.
Rect clampInside(Rect d, const Rect& frame) {
  if (frame.containsRect(d)) return d;
  d.x = std::max(d.x, frame.x);
  d.y = std::max(d.y, frame.y);
  d.x = std::min(d.x, frame.right() - d.w);
  d.y = std::min(d.y, frame.bottom() - d.h);
  return d;
}

}  // namespace

DragStep dragStep(const Rect& drag, int direction, Point start, Point end, const Rect& frame) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  Rect d = drag;
  Point next = end;
  if (direction == kMove) {
    d.x += dx;
    d.y += dy;
    d = clampInside(d, frame);
    // nextStart advances only by the distance actually moved. Pushing 10 px left against the
    // frame's left edge moves 0, so nextStart stays at start.
    next = {start.x + (d.x - drag.x), start.y + (d.y - drag.y)};
  } else if (direction >= kTopLeft && direction <= kBottomRight) {
    const Edges e = kHandleEdges[static_cast<std::size_t>(direction)];
    if (e.left) {
      d.x += dx;
      d.w -= dx;
    }
    if (e.right) d.w += dx;
    if (e.top) {
      d.y += dy;
      d.h -= dy;
    }
    if (e.bottom) d.h += dy;
  }
  // A handle dragged past the opposite edge leaves a negative size in drag. The selection shown is
  // flipped, and a size that truncates to 0 (say -0.5) becomes 1 before flipping.
  Rect shown = d;
  if (std::trunc(shown.w) == 0) shown.w = 1;
  if (std::trunc(shown.h) == 0) shown.h = 1;
  return {d, shown.normalized(), next};
}

Rect selectionBetween(Point press, Point pointer, const Rect& frame) {
  const double left = std::min(press.x, pointer.x);
  const double top = std::min(press.y, pointer.y);
  // The +1 makes both corners inclusive: press {10,10} and pointer {3,7} give {3,7,8,4}.
  const double right = std::max(press.x, pointer.x) + 1;
  const double bottom = std::max(press.y, pointer.y) + 1;
  return Rect{left, top, right - left, bottom - top}.intersected(frame);
}

}  // namespace capture
