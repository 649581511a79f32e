#pragma once

#include <optional>

// The capture keeps every point and rectangle in desktop coordinates: the X server's root window,
// origin top-left, y downwards, in pixels. The overlay of a screen subtracts that screen's origin
// when it paints; nothing else converts. "Top" below is the small-y edge.
namespace capture {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const Rect&) const = default;

  double right() const { return x + w; }
  double bottom() const { return y + h; }
  // Negative sizes flipped: the origin moves by them.
  Rect normalized() const;
  // Half-open: the right and bottom edges belong to the neighbour.
  bool contains(Point p) const;
  bool containsRect(const Rect& r) const;
  Rect intersected(const Rect& r) const;  // empty (0 × 0) when they do not meet
  Rect insetBy(double d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
  Point origin() const { return {x, y}; }
  // Each of x, y, w and h truncated towards zero, for "did the selection change" tests.
  bool sameWhenTruncated(const Rect& r) const;
};

// The eight handles of a selection, clockwise names as the user sees them.
enum Handle : int {
  kTopLeft = 0,
  kTopMiddle = 1,
  kTopRight = 2,
  kMiddleLeft = 3,
  kMiddleRight = 4,
  kBottomLeft = 5,
  kBottomMiddle = 6,
  kBottomRight = 7,
  kMove = 8,
  kNoHandle = -1,
};

Point handleCenter(const Rect& selection, int handle);
// Which handle a press at p grabs: 0–7, kMove inside, kNoHandle outside.
int dragDirectionFromPoint(const Rect& selection, Point p);

// One drag step of a handle or of the whole selection.
struct DragStep {
  Rect drag;        // the rectangle being dragged, sizes may be negative
  Rect selection;   // what is selected now: normalised, at least 1 × 1
  Point nextStart;  // where the next step measures from
};
// `drag` is the rectangle before this step, `start` the previous pointer and `end` the current
// one; a moved selection is clamped inside `frame` (the screen), and the next step continues
// from the clamped place so the pointer does not have to come back first.
DragStep dragStep(const Rect& drag, int direction, Point start, Point end, const Rect& frame);

// A new selection from the press point to the pointer, clipped to the screen: the union of the
// two one-pixel squares, so a click selects one pixel.
Rect selectionBetween(Point press, Point pointer, const Rect& frame);

}  // namespace capture
