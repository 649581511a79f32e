#pragma once

#include <string>
#include <vector>

#include "capture/CaptureGeometry.h"
#include "capture/ToolStyle.h"

namespace capture {

// One annotation, fixed once recorded. Points are desktop coordinates (CaptureGeometry.h), so
// the live view and the finished picture of any screen draw it from the same numbers.
struct DrawPointInfo {
  int drawType = kRectangle;
  Point startPoint;
  Point endPoint;
  ToolStyle style;
  std::string content;        // text and label
  std::vector<Point> points;  // pen and white-out trail
};

}  // namespace capture
