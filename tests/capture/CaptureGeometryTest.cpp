#include "capture/CaptureGeometry.h"

#include <gtest/gtest.h>

#include "capture/StrokeGeometry.h"
#include "capture/WindowPick.h"

using namespace capture;

namespace {

const Rect kScreen{0, 0, 800, 800};
const Rect kSel{100, 200, 300, 100};  // right 400, bottom 300

struct HitCase {
  Point p;
  int expected;
};

TEST(HandleHitTest, PressesPickTheNearestHandleTheInsideOrNothing) {
  const HitCase cases[] = {
      {{100, 200}, kTopLeft},      {{250, 200}, kTopMiddle},
      {{400, 200}, kTopRight},     {{100, 250}, kMiddleLeft},
      {{400, 250}, kMiddleRight},  {{100, 300}, kBottomLeft},
      {{250, 300}, kBottomMiddle}, {{400, 300}, kBottomRight},
      {{95, 195}, kTopLeft},    // in the outer band, within 8 of the corner
      {{250, 250}, kMove},      // well inside
      {{150, 204}, kNoHandle},  // on the top edge band but no handle near
      {{91, 250}, kNoHandle},   // 9 left of the edge: outside the band
  };
  for (const HitCase& c : cases) {
    EXPECT_EQ(dragDirectionFromPoint(kSel, c.p), c.expected) << c.p.x << "," << c.p.y;
  }
  // Squared distances strictly under 64 only: (5, 5) is 50, (6, 6) is 72.
  EXPECT_EQ(dragDirectionFromPoint(kSel, {405, 305}), kBottomRight);
  EXPECT_EQ(dragDirectionFromPoint(kSel, {406, 306}), kNoHandle);
}

TEST(HandleHitTest, ASmallSelectionMovesFromAnywhereInsideAndKeepsItsOuterHandles) {
  const Rect small{100, 100, 12, 40};
  EXPECT_EQ(dragDirectionFromPoint(small, {101, 101}), kMove);
  EXPECT_EQ(dragDirectionFromPoint(small, {111, 139}), kMove);
  EXPECT_EQ(dragDirectionFromPoint(small, {95, 96}), kTopLeft);
  EXPECT_EQ(dragDirectionFromPoint(small, {117, 144}), kBottomRight);
}

struct ResizeCase {
  int handle;
  Rect expected;  // after dragging the handle by (+10, +20)
};

// Top-left origin: the top handles move y and shrink h, the bottom ones grow h.
TEST(DragStep, EachHandleMovesOnlyItsOwnEdges) {
  const ResizeCase cases[] = {
      {kTopLeft, {110, 220, 290, 80}},       {kTopMiddle, {100, 220, 300, 80}},
      {kTopRight, {100, 220, 310, 80}},      {kMiddleLeft, {110, 200, 290, 100}},
      {kMiddleRight, {100, 200, 310, 100}},  {kBottomLeft, {110, 200, 290, 120}},
      {kBottomMiddle, {100, 200, 300, 120}}, {kBottomRight, {100, 200, 310, 120}},
  };
  for (const ResizeCase& c : cases) {
    const Point grab = handleCenter(kSel, c.handle);
    const DragStep step = dragStep(kSel, c.handle, grab, {grab.x + 10, grab.y + 20}, kScreen);
    EXPECT_EQ(step.selection, c.expected) << "handle " << c.handle;
    EXPECT_EQ(step.nextStart, (Point{grab.x + 10, grab.y + 20}));
  }
}

TEST(DragStep, DraggingAHandleAcrossTheOppositeEdgeFlipsTheSelection) {
  // Top-right dragged 350 to the left: past the left edge by 50.
  const DragStep step = dragStep(kSel, kTopRight, {400, 200}, {50, 200}, kScreen);
  EXPECT_EQ(step.drag.w, -50);
  EXPECT_EQ(step.selection, (Rect{50, 200, 50, 100}));
  // Exactly onto the opposite edge: one pixel wide, never zero.
  const DragStep flat = dragStep(kSel, kMiddleRight, {400, 250}, {100, 250}, kScreen);
  EXPECT_EQ(flat.selection.w, 1);
}

TEST(DragStep, AMoveIsClampedToTheScreenAndTheNextStepContinuesFromThere) {
  // 150 to the right, but only 100 of room before the right edge (700 + 100 = 800).
  const Rect near{600, 200, 100, 100};
  const DragStep first = dragStep(near, kMove, {650, 250}, {800, 250}, kScreen);
  EXPECT_EQ(first.selection, (Rect{700, 200, 100, 100}));
  EXPECT_EQ(first.nextStart, (Point{750, 250}));
  // Coming back 20 moves the selection at once: no dead zone for the overshoot.
  const DragStep back = dragStep(first.drag, kMove, first.nextStart, {730, 250}, kScreen);
  EXPECT_EQ(back.selection, (Rect{680, 200, 100, 100}));
  // On a second screen at an offset the clamp uses that screen's edges.
  const Rect second{800, 200, 480, 600};
  const DragStep up = dragStep({900, 250, 50, 50}, kMove, {910, 260}, {910, 100}, second);
  EXPECT_EQ(up.selection, (Rect{900, 200, 50, 50}));
}

TEST(SelectionBetween, AnyDragDirectionGivesANormalisedClippedSelection) {
  EXPECT_EQ(selectionBetween({300, 300}, {100, 150}, kScreen), (Rect{100, 150, 201, 151}));
  EXPECT_EQ(selectionBetween({300, 300}, {300, 300}, kScreen), (Rect{300, 300, 1, 1}));
  EXPECT_EQ(selectionBetween({700, 700}, {900, 900}, kScreen), (Rect{700, 700, 100, 100}));
}

platform::DesktopWindow window(unsigned long id, platform::ScreenRect r) {
  return {id, r, ""};
}

TEST(WindowPick, TheFrontMostWindowUnderThePointerOnItsScreenElseTheScreen) {
  // Front first: a small window over a large one; a window across both screens.
  const std::vector<platform::DesktopWindow> windows = {window(1, {150, 150, 100, 100}),
                                                        window(2, {100, 100, 400, 400}),
                                                        window(3, {700, 500, 300, 200})};
  const Rect second{800, 200, 480, 600};
  EXPECT_EQ(pickWindow(windows, {200, 200}, kScreen), (Rect{150, 150, 100, 100}));
  EXPECT_EQ(pickWindow(windows, {120, 120}, kScreen), (Rect{100, 100, 400, 400}));
  EXPECT_EQ(pickWindow(windows, {600, 50}, kScreen), kScreen);
  // The window across the boundary: each screen frames its own part.
  EXPECT_EQ(pickWindow(windows, {750, 600}, kScreen), (Rect{700, 500, 100, 200}));
  EXPECT_EQ(pickWindow(windows, {850, 600}, second), (Rect{800, 500, 200, 200}));
  EXPECT_EQ(pickWindow(windows, {1000, 300}, second), second);
}

TEST(WhiteOut, AFastDragLeavesNoGapBetweenSamples) {
  // Two samples 200 apart, as a quick flick gives; squares of side 4.
  const std::vector<Rect> squares = whiteOutSquares({{10, 10}, {210, 10}, {210, 110}}, 4);
  auto covered = [&](Point p) {
    for (const Rect& r : squares) {
      if (p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom()) return true;
    }
    return false;
  };
  for (double x = 10; x <= 210; x += 0.5) EXPECT_TRUE(covered({x, 11})) << x;
  for (double y = 10; y <= 110; y += 0.5) EXPECT_TRUE(covered({211, y})) << y;
  EXPECT_TRUE(whiteOutSquares({}, 4).empty());
  EXPECT_EQ(whiteOutSquares({{5, 5}}, 8).size(), 1u);
}

TEST(Arrow, PointsFromThePressToTheReleaseAndShortOnesAreNotDrawn) {
  const ArrowShape right = arrowShape({0, 0}, {100, 0});
  ASSERT_EQ(right.head.size(), 3u);
  EXPECT_EQ(right.head[0], (Point{100, 0}));
  EXPECT_DOUBLE_EQ(right.head[1].x, 92);
  EXPECT_DOUBLE_EQ(std::abs(right.head[1].y), 8);
  // Up and to the left: the tip is still the release point.
  const ArrowShape back = arrowShape({100, 100}, {40, 20});
  EXPECT_EQ(back.head[0], (Point{40, 20}));
  EXPECT_EQ(back.shaft[0], (Point{100, 100}));
  EXPECT_TRUE(arrowShape({0, 0}, {4, -4}).shaft.empty());
  EXPECT_FALSE(arrowShape({0, 0}, {0, 5}).shaft.empty());
}

}  // namespace
