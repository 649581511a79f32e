#pragma once

#include <deque>
#include <vector>

#include "core/Geometry.h"

// The bar graph's data: the last 20 input levels (decibels, 0 to about 90), oldest first, and
// the bars they draw as.
class WaveLevels {
 public:
  static constexpr std::size_t kCount = 20;
  // Silence still draws a short bar of this level.
  static constexpr double kMinimumLevel = 20;

  void addData(double level);
  void clearData() { dataArray_.clear(); }
  const std::deque<double>& dataArray() const { return dataArray_; }

  // Always 20 levels, zeros in front of the held ones, so the newest is rightmost.
  std::vector<double> padded() const;
  // The bars in a width × height area (origin bottom left, y up; each bar is centred
  // vertically, so the same numbers hold with the origin at the top left).
  std::vector<core::Rect> bars(double width, double height) const;

 private:
  std::deque<double> dataArray_;
};
